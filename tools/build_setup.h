// Building a setup file from the stub and the files to pack.
#ifndef BUILD_SETUP_H
#define BUILD_SETUP_H

#include "build_options.h"
#include "../src/portable/name_rules.h"

// Checks every name (in the code page of traits) and file, then writes the setup file; an ExitCode. Nothing is written unless every check passes.
int BuildSetup(const BuildOptions &options, const CodePageTraits &traits);

#endif
