// The ANSI code pages a package may be in, each with the language that Windows names for it.
#ifndef CODE_PAGES_H
#define CODE_PAGES_H

#include <stddef.h>

// One ANSI code page: the only kind that Windows' language for non-Unicode programs takes.
struct AnsiCodePage {
    unsigned number;
    const char *language;  // as Windows' region settings and the builder's help name it: "Japanese"
};

// The ANSI code pages, in ascending order: the one list of them, which the installer's refusal, pxpack's help and
// refusals and scripts/try-setup.sh read.
extern const AnsiCodePage kAnsiCodePages[];
extern const size_t kAnsiCodePageCount;

// The language of an ANSI code page, or NULL for a number that is none.
const char *AnsiCodePageLanguage(unsigned number);

#endif
