// What every pxpack command shares: exit codes, names as the installer sees them, temporary files.
#ifndef PXPACK_COMMON_H
#define PXPACK_COMMON_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include "../src/portable/name_rules.h"

struct HeldFolder;

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// The builder's name of a category code, "unknown" for a code outside the table.
const char *CategoryName(int32_t code);

// Why the installer would not write name in its category folder as it stands, or "" when it would; one rule for
// every command, the installer's own.
std::string InstallNameProblem(const std::string &name, int32_t category, const CodePageTraits &traits);

// The name rule's text for a problem of name (a field of at most width bytes in codePage), with the character it
// refused and its place where it refused one: "...: ':' at character 2".
std::string NameProblemWithPlace(NameProblem problem, const char *name, size_t width, unsigned codePage);

// Why two names install as one file, for a message: the same name twice, one name in two Unicode forms, or names
// that differ only in letter case.
std::string OneFileReason(const std::string &name, const std::string &other);

// Creates a new file named base, or base followed by a number (NumberedTemporaryName), inside folder (or, with NULL,
// at the path base), and names it in name; never one that exists (a link included), so no file of the user's is
// overwritten. NULL and a one-line reason when none can be made.
FILE *CreateTemporaryFile(HeldFolder *folder, const std::string &base, std::string *name, std::string *reason);

#endif
