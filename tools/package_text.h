// A package's texts as --list, --check and --extract read them: in the package's code page, for output.
#ifndef PACKAGE_TEXT_H
#define PACKAGE_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include "../src/portable/package_format.h"

// How a command reads a package's texts and how much it says of them, made once from the command line.
struct TextReading {
    unsigned codePage = 0;          // the code page the package's texts are in
    bool codePageChosen = false;    // named by --codepage rather than taken by default
    bool codePageRecorded = false;  // not named by --codepage but recorded in the package read
    bool quiet = false;             // --quiet: no notes
};

// A text field as the installer reads it, up to a zero byte or width bytes, as UTF-8 from codePage (bytes it does
// not spell stay as they are).
std::string ReadableText(const char *field, size_t width, unsigned codePage);

// The same text with control bytes written \xNN, so that a name cannot move the terminal's cursor or hide what
// follows it.
std::string PrintableText(const char *field, size_t width, unsigned codePage);

// Which code page --list, --check and --extract read a package's names in, for their output: "1251", where the package
// recorded it, so, and where that was the default, so, and that texts not in ASCII may need --codepage (unless
// --quiet).
std::string ReadingCodePage(const TextReading &reading, const char *packageName, const char *packageVersion,
                            const EntryRecord *records, int32_t count);

#endif
