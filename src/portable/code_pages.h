// The ANSI code pages a package may be in, each with the language that Windows names for it.
#ifndef CODE_PAGES_H
#define CODE_PAGES_H

#include <stddef.h>

// One ANSI code page: the only kind that Windows' language for non-Unicode programs takes.
struct AnsiCodePage {
    unsigned number;
    const char *language;  // as Windows' region settings and the builder's help name it: "Japanese"
};

// The 14 ANSI code pages, in ascending order: 874, 932, 936, 949, 950, 1250 to 1258.
extern const AnsiCodePage kAnsiCodePages[];
extern const size_t kAnsiCodePageCount;

// The language of an ANSI code page, or NULL for a number that is none.
const char *AnsiCodePageLanguage(unsigned number);

#endif
