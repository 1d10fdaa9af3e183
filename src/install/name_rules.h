// Rules for entry names: a name may only name a file below its category folder, one that Windows creates under
// exactly that name. Portable, no Win32: what the rules need of the code page comes in as an argument.
#ifndef NAME_RULES_H
#define NAME_RULES_H

#include <stddef.h>
#include <stdint.h>
#include "path_text.h"

// 1 when the name stays below the folder it is joined to: not rooted, no drive or stream colon,
// no component made only of dots and spaces (which Windows resolves to the parent or the folder itself),
// and no component that Windows takes for a device (NUL, CON, COM1, LPT1, nul.txt, ...).
int IsContainedName(const char *name);

// What the name rule needs to know of the ANSI code page a name is spelled in. The platform fills it in: the
// installer from the system's code page, the builder from the code page the package is built for.
enum { SUPERSCRIPT_DIGIT_COUNT = 3, SUPERSCRIPT_SPELLING_SIZE = 3 };
struct CodePageTraits {
    unsigned codePage;
    LeadByteTable lead;           // the bytes that begin a double-byte character
    unsigned char upper[256];     // each single-byte character as the file system folds it when it compares names
    // ¹ ² ³, which Windows takes as device digits after COM and LPT, as the code page spells them; "" when it
    // has no such character.
    char superscriptDigit[SUPERSCRIPT_DIGIT_COUNT][SUPERSCRIPT_SPELLING_SIZE];
};

// Traits that know only ASCII: no lead bytes, a-z folded, no superscript digits.
void SetAsciiTraits(CodePageTraits *traits, unsigned codePage);

enum NameProblem {
    NameFine = 0,
    NameEmpty,
    NameRooted,              // begins with a separator
    NameForbiddenCharacter,  // < > : " | ? *, which no Windows file name holds
    NameControlCharacter,    // a byte from 1 to 31
    NameDotsOnly,            // a component of only dots and spaces: the folder itself or its parent
    NameEndsInDotOrSpace,    // Windows drops the trailing dots and spaces, so the file gets another name
    NameDevice,              // Windows opens a device, not a file, in any folder
    NameTooLong,             // below a drive root, the category folder and the name exceed 259 characters
    NameHoldsFolder          // otherwise fine, but names a file in a further folder, which the installer does not make
};

// Checks an install name of the given category. The first problem found, in the order above, so NameHoldsFolder
// means that every component is fine: the installer writes such a name only where its folder exists.
NameProblem CheckEntryName(const char *name, int32_t category, const CodePageTraits *traits);

// One-line reason for a problem, to follow "the name" or "its name".
const char *NameProblemText(NameProblem problem);

// The name as the file system compares names, letter case folded, into folded (size bytes); 0 when it does not
// fit. Two names that fold alike are one file in a folder.
int FoldNameCase(const char *name, const CodePageTraits *traits, char *folded, size_t size);

#endif
