// --extract.
#ifndef EXTRACT_SETUP_H
#define EXTRACT_SETUP_H

#include <string>
#include "package_text.h"
#include "../src/portable/name_rules.h"

// Writes what the installer would install from a setup file into a new or empty folder, with the same reader, name
// rules and checksum checks; one line per file written, and one per entry refused, names read as reading says. An
// ExitCode.
int ExtractSetup(const std::string &setup, const std::string &folder, const CodePageTraits &traits,
                 const TextReading &reading);

#endif
