// What every pxpack command shares: exit codes, messages, names as the installer sees them, temporary files.
#ifndef PXPACK_COMMON_H
#define PXPACK_COMMON_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include "../src/portable/name_rules.h"
#include "../src/portable/package_reader.h"

struct HeldFolder;

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// One line on the error output, after "pxpack: ".
void PrintError(const std::string &message);

// A note on the error output, after "pxpack: note: ": what the author may want to know, which --quiet silences.
void PrintNote(const std::string &message);

// --quiet: no notes; errors still print.
void SetQuiet(bool quiet);
bool Quiet();

// text in single quotes, for naming a path or an argument in a message, its control bytes written as PrintableUtf8
// writes them.
std::string Quoted(const std::string &text);

// Text with control bytes written \xNN, so that a name cannot move the terminal's cursor or hide what follows it.
std::string PrintableUtf8(const std::string &text);

// The code page that texts read from a package are in (--codepage), for PrintableText; chosen when --codepage
// named it rather than the default.
void SetTextCodePage(unsigned codePage);
void SetTextCodePageChosen(bool chosen);
unsigned TextCodePage();
// The code page was not named by --codepage but recorded in the package that is read.
void SetTextCodePageRecorded(bool recorded);
bool TextCodePageRecorded();

// Which code page --list, --check and --extract read a package's names in, for their output: "1251", where the package
// recorded it, so, and where that was the default, so, and that texts not in ASCII may need --codepage (unless
// --quiet).
std::string ReadingCodePage(const char *packageName, const char *packageVersion, const EntryRecord *records,
                            int32_t count);

// A text field as the installer reads it, up to a zero byte or width bytes, as UTF-8 from the package's code page
// (bytes it does not spell stay as they are), with control bytes written \xNN so that a name cannot move the
// terminal's cursor or hide what follows it.
std::string PrintableText(const char *field, size_t width);

// The same text, converted but with control bytes as they are.
std::string ReadableText(const char *field, size_t width);

// The builder's name of a category code, "unknown" for a code outside the table.
const char *CategoryName(int32_t code);

// Why the installer would not write name in its category folder as it stands, or "" when it would; one rule for
// every command, the installer's own.
std::string InstallNameProblem(const std::string &name, int32_t category, const CodePageTraits &traits);

// The name rule's text for a problem of name (a field of at most width bytes in the package's code page), with the
// character it refused and its place where it refused one: "...: ':' at character 2".
std::string NameProblemWithPlace(NameProblem problem, const char *name, size_t width);

// Why two names install as one file, for a message: the same name twice, one name in two Unicode forms, or names
// that differ only in letter case.
std::string OneFileReason(const std::string &name, const std::string &other);

// Creates a new file named base, or base followed by a number (NumberedTemporaryName), inside folder (or, with NULL,
// at the path base), and names it in name; never one that exists (a link included), so no file of the user's is
// overwritten. NULL and a one-line reason when none can be made.
FILE *CreateTemporaryFile(HeldFolder *folder, const std::string &base, std::string *name, std::string *reason);

#endif
