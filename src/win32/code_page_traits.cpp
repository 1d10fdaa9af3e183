// The name rules' view of a code page, taken from the system's own conversions: lead bytes, the characters that
// single bytes and pairs spell with their upper case, and how the superscript digits are spelled.
#include "code_page_traits.h"

#include <string.h>
#include "exact_ansi.h"
#include "lead_bytes.h"
#include "../portable/package_format.h"

// The upper case of each of count wide characters (at most a row's), in place, as the file system compares names. A
// zero (no character) stays zero.
static void UpperCaseInPlace(wchar_t *text, int count)
{
    wchar_t upper[256];
    if (count <= 0 || count > 256) return;
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, count, upper, count) == count)
        memcpy(text, upper, (size_t)count * sizeof *text);
}

wchar_t CodePageCharacter(UINT codePage, const char *bytes, int size)
{
    wchar_t wide[2] = {0, 0};
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, wide, 2) == 1 ? wide[0] : 0;
}

// Every single byte and every pair of a lead and a trail byte, as the system converts them, upper-cased a row at a
// time: one call for a row's 192 pairs rather than one each.
static void FillCharacters(UINT codePage, CodePageTraits *traits)
{
    wchar_t singles[256];
    for (int b = 0; b < 256; b++) {
        char byte = (char)b;
        singles[b] = b < 0x80 ? (wchar_t)b : traits->lead.isLead[b] ? 0 : CodePageCharacter(codePage, &byte, 1);
    }
    UpperCaseInPlace(singles, 256);
    for (int b = 0; b < 256; b++) traits->singleUpper[b] = singles[b] != 0 ? (uint16_t)singles[b] : (uint16_t)b;
    for (int lead = FIRST_LEAD_BYTE; lead < 256; lead++) {
        if (!traits->lead.isLead[lead]) continue;
        wchar_t row[TRAIL_BYTE_COLUMNS];
        for (int trail = LOWEST_TRAIL_BYTE; trail < 256; trail++) {
            char pair[2] = {(char)lead, (char)trail};
            row[trail - LOWEST_TRAIL_BYTE] = CodePageCharacter(codePage, pair, 2);
        }
        UpperCaseInPlace(row, TRAIL_BYTE_COLUMNS);
        for (int column = 0; column < TRAIL_BYTE_COLUMNS; column++)
            traits->doubleUpper[lead - FIRST_LEAD_BYTE][column] = (uint16_t)row[column];
    }
}

int FillCodePageTraits(UINT codePage, CodePageTraits *traits)
{
    if (codePage == CP_ACP) codePage = GetACP();
    SetAsciiTraits(traits, codePage);
    CPINFO info;
    if (!GetCPInfo(codePage, &info)) return 0;
    LoadLeadBytes(codePage, &traits->lead);
    FillCharacters(codePage, traits);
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
