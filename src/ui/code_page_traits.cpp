// The name rules' view of a code page, taken from the system's own conversions: lead bytes, letter case and how
// the superscript digits are spelled.
#include "code_page_traits.h"

#include <string.h>
#include "exact_ansi.h"
#include "lead_bytes.h"
#include "../package/package_format.h"

// One single-byte character upper-cased as the file system compares names, when the code page spells the result
// as one byte exactly; else the byte itself.
static unsigned char UpperByte(UINT codePage, unsigned char byte)
{
    char in = (char)byte;
    wchar_t wide[2] = {0, 0};
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, wide, 1) != 1) return byte;
    wchar_t upper[2] = {0, 0};
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide, 1, upper, 1) != 1) return byte;
    char spelled[4];
    if (ExactAnsiText(upper, codePage, spelled, sizeof spelled) != AnsiExact || strlen(spelled) != 1) return byte;
    return (unsigned char)spelled[0];
}

int FillCodePageTraits(UINT codePage, CodePageTraits *traits)
{
    if (codePage == CP_ACP) codePage = GetACP();
    SetAsciiTraits(traits, codePage);
    CPINFO info;
    if (!GetCPInfo(codePage, &info)) return 0;
    LoadLeadBytes(codePage, &traits->lead);
    for (int b = 0x80; b < 256; b++)
        if (!traits->lead.isLead[b]) traits->upper[b] = UpperByte(codePage, (unsigned char)b);
    static const wchar_t kSuperscripts[SUPERSCRIPT_DIGIT_COUNT][2] = {{0x00B9, 0}, {0x00B2, 0}, {0x00B3, 0}};
    for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; i++) {
        char spelled[PATH_TEXT_SIZE];
        if (ExactAnsiText(kSuperscripts[i], codePage, spelled, sizeof spelled) == AnsiExact &&
            strlen(spelled) < SUPERSCRIPT_SPELLING_SIZE)
            memcpy(traits->superscriptDigit[i], spelled, strlen(spelled) + 1);
    }
    return 1;
}

const CodePageTraits *SystemCodePageTraits(void)
{
    static CodePageTraits traits;
    static int filled = 0;
    if (!filled) {
        FillCodePageTraits(CP_ACP, &traits);
        filled = 1;
    }
    return &traits;
}
