// What the name rules need of a Windows code page, asked of the system.
#ifndef CODE_PAGE_TRAITS_H
#define CODE_PAGE_TRAITS_H

#include <windows.h>
#include "../portable/name_rules.h"

// Fills traits for codePage (CP_ACP for the system's); 0 when the system has no such code page, and then traits
// know only ASCII.
int FillCodePageTraits(UINT codePage, CodePageTraits *traits);

// The one wide character that bytes (size of them) spell in codePage, or 0 when they spell none or more than one:
// how the traits read each single byte and each pair.
wchar_t CodePageCharacter(UINT codePage, const char *bytes, int size);

// The traits of the system's ANSI code page, in which the installer hands every name to Windows; asked once.
const CodePageTraits *SystemCodePageTraits(void);

#endif
