// Rules for entry names: a name may only name a file below its category folder, one that Windows creates under
// exactly that name. Portable, no Win32: what the rules need of the code page comes in as an argument.
#ifndef NAME_RULES_H
#define NAME_RULES_H

#include <stddef.h>
#include <stdint.h>
#include "path_text.h"

// What the name rule needs to know of the ANSI code page a name is spelled in. The platform fills it in from its own
// conversion tables: the installer from the system's code page, the builder from the code page the package is built
// for. Each character's upper case is kept as the UTF-16 unit that the file system compares: two names whose units
// are equal are one file in a folder, whichever bytes spell them.
enum {
    SUPERSCRIPT_DIGIT_COUNT = 3,
    SUPERSCRIPT_SPELLING_SIZE = 3,
    FIRST_LEAD_BYTE = 0x80,                          // no code page's lead bytes start lower
    LEAD_BYTE_ROWS = 256 - FIRST_LEAD_BYTE,
    TRAIL_BYTE_COLUMNS = 256 - LOWEST_TRAIL_BYTE
};
struct CodePageTraits {
    unsigned codePage;
    LeadByteTable lead;                   // the bytes that begin a double-byte character
    uint16_t singleUpper[256];            // each single byte's character, upper-cased, as UTF-16
    // Each pair of a lead and a trail byte, the same way; 0 for a pair that is no character of the code page.
    uint16_t doubleUpper[LEAD_BYTE_ROWS][TRAIL_BYTE_COLUMNS];
    // ¹ ² ³, which Windows takes as device digits after COM and LPT, as the code page spells them; "" when it
    // has no such character.
    char superscriptDigit[SUPERSCRIPT_DIGIT_COUNT][SUPERSCRIPT_SPELLING_SIZE];
};

// Traits that know only ASCII: no lead bytes, a-z folded, every other byte a character of its own.
void SetAsciiTraits(CodePageTraits *traits, unsigned codePage);

enum NameProblem {
    NameFine = 0,
    NameEmpty,
    NameRooted,              // begins with a separator
    NameBrokenCharacter,     // a lead byte without a trail byte that makes a character of the code page with it
    NameForbiddenCharacter,  // one of FORBIDDEN_NAME_CHARACTERS, which no Windows file name holds
    NameControlCharacter,    // a byte from 1 to 31
    NameDotsOnly,            // a component of only dots and spaces: the folder itself or its parent
    NameEndsInDotOrSpace,    // Windows drops the trailing dots and spaces, so the file gets another name
    NameDevice,              // Windows opens a device, not a file, in any folder
    NamePartTooLong,         // a part of more than 255 characters, which no file system of Windows holds
    NameShortNameShape,      // a part shaped like the short 8.3 name with a '~' that Windows and Wine give a longer
                             // name: it may reach another entry's file, or a folder, under that other name
    NameTooLong,             // below a drive root, the category folder and the name exceed 259 characters
    NameCategoryFolder,      // its install path is a category folder, which the installer makes, so no file fits there
    NameHoldsFolder          // otherwise fine, but names a file in a further folder, which the installer does not make
};

// Checks an install name of the given category, reading it by whole characters of the code page. The first problem
// found, in the order above, so NameHoldsFolder means that every component is fine: the installer writes such a name
// only where its folder exists. Every other problem means that the name would not stay below its category folder or
// that Windows would write another name than the package holds, or none.
NameProblem CheckEntryName(const char *name, int32_t category, const CodePageTraits *traits);

// One-line reason for a problem, to follow "the name" or "its name".
const char *NameProblemText(NameProblem problem);

// The text as the file system compares names, into key (keySize units, the last a zero): each character's upper
// case, a slash taken as the backslash it stands for. The number of units, or -1 when the text holds a broken
// character or does not fit.
int NameKey(const char *text, const CodePageTraits *traits, uint16_t *key, size_t keySize);

// Orders two keys of NameKey: below 0, 0 (one file) or above 0.
int CompareNameKeys(const uint16_t *a, const uint16_t *b);

#endif
