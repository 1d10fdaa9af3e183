// --list and --check.
#ifndef LIST_AND_CHECK_H
#define LIST_AND_CHECK_H

#include <string>
#include "package_text.h"
#include "../src/portable/name_rules.h"

// Prints the package name, version and entries of a setup file, as a table or, for scripts, as JSON, its texts read
// as reading says; an ExitCode.
int ListSetup(const std::string &path, bool json, const CodePageTraits &traits, const TextReading &reading);

// Reads the setup file as the installer would: the same reader, name rules (in the code page of traits) and
// checksum; one line per problem, names read as reading says.
int CheckSetup(const std::string &path, const CodePageTraits &traits, const TextReading &reading);

#endif
