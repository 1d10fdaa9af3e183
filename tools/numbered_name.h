// The names under which the builder writes a file before it takes its own name (the installer's: temporary_name.h).
#ifndef NUMBERED_NAME_H
#define NUMBERED_NAME_H

#include <string>

// base for the first attempt, then base followed by the attempt's number (SETUP.pxpack-tmp, SETUP.pxpack-tmp1, ...).
// The builder's next run finds what a killed one left by this pattern and removes it, so the names are fixed rather
// than drawn as the installer's are.
#define MAX_NUMBERED_TEMPORARIES 1000
std::string NumberedTemporaryName(const std::string &base, int attempt);

// 1 when name is one that NumberedTemporaryName gives for base: base and nothing but digits after it.
int IsNumberedTemporaryName(const std::string &name, const std::string &base);

#endif
