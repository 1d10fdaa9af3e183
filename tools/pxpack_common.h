// What every pxpack command shares: exit codes, messages, letter case as the installer's folders see it, and putting
// a finished file in its place.
#ifndef PXPACK_COMMON_H
#define PXPACK_COMMON_H

#include <stdint.h>
#include <string>
#include "../src/install/name_rules.h"

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// One line on the error output, after "pxpack: ".
void PrintError(const std::string &message);

// text in single quotes, for naming a path or an argument in a message.
std::string Quoted(const std::string &text);

// Only ASCII letters fold: the installer's folder and category names are ASCII.
char LowerAsciiChar(char c);
int EqualIgnoringCase(const char *a, const char *b);
std::string LowerAscii(std::string text);

// The builder's name of a category code, "unknown" for a code outside the table.
const char *CategoryName(int32_t code);

// Why the installer would not write name in its category folder as it stands, or "" when it would; one rule for
// every command, the installer's own.
std::string InstallNameProblem(const std::string &name, int32_t category, const CodePageTraits &traits);

// The category folder and the name, letter case folded as the file system compares names: two install names of one
// key are one file.
std::string InstallPathKey(int32_t category, const std::string &name, const CodePageTraits &traits);

// 1 when path can be opened for reading.
int FileOpens(const std::string &path);

// A name beside base that no file has yet, so that no file of the user's is overwritten or removed.
int UnusedName(const std::string &base, std::string *name);

// Gives the finished temporary file the name output; 0 and a one-line reason when it cannot.
int MoveIntoPlace(const std::string &temporary, const std::string &output, std::string *error);

#endif
