// Turning wide text into ANSI path text only when the code page spells it exactly, never by look-alikes.
#ifndef EXACT_ANSI_H
#define EXACT_ANSI_H

#include <windows.h>
#include <stddef.h>

enum ExactAnsiResult {
    AnsiExact = 1,   // ansi holds the text, and converting it back gives the same wide text
    AnsiTooLong,     // the text's exact form does not fit in ansiSize bytes with its zero
    AnsiNotSpelled   // the code page lacks a character; a look-alike or a default character would stand in
};

// Converts the zero-terminated wide text into ansi (ansiSize bytes). On any result but AnsiExact, ansi holds
// empty text. CP_ACP stands for the system's ANSI code page.
ExactAnsiResult ExactAnsiText(const wchar_t *wide, UINT codePage, char *ansi, size_t ansiSize);

#endif
