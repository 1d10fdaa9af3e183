// The builder's code pages as data: each ANSI code page's conversion as Windows does it, written from Windows' own
// conversion into tools/code_pages/, so that the builder reads and spells names alike on every system.
#ifndef CODE_PAGE_TABLES_H
#define CODE_PAGE_TABLES_H

#include <stdint.h>
#include <string>
#include <vector>
#include "../src/portable/name_rules.h"

enum { UTF16_UNITS = 0x10000, BYTE_PAIRS = 0x10000 };

// One code page's table. A table file (tools/code_pages/NNN.inc) is a raw string of lines, each a keyword and tokens
// of hexadecimal numbers, where "K:V+N" stands for K:V, K+1:V+1, ... K+N:V+N:
//   lead A-B ...         the lead bytes, in ranges
//   bytes B:U ...        a single byte B is the character U
//   row L T:U ...        the lead byte L with the trail byte T is the character U
//   upper U:V ...        U's upper case, as Windows compares file names, is V (only where they differ)
//   spell U:S ...        U is spelled S (a byte or a pair, "-" for no exact spelling) and not, as every other
//                        character, by the first byte or pair above that is U
struct CodePageTable {
    unsigned codePage;
    unsigned char isLead[256];
    uint16_t single[256];             // each single byte's character, 0 where it is none
    std::vector<uint16_t> pair;       // at lead << 8 | trail, the pair's character, 0 where it is none
    std::vector<uint16_t> upper;      // each UTF-16 unit's upper case
    // Each UTF-16 unit's exact spelling: a single byte as its value, a pair as lead << 8 | trail (never below
    // 0x8000, as every lead byte is high), 0 where the code page cannot spell it exactly.
    std::vector<uint16_t> spelling;
};

// The table of codePage, read once; NULL when the builder holds none for it.
const CodePageTable *CodePageTableOf(unsigned codePage);

// Fills traits from the table of codePage, as the installer fills them from the system's conversion; 0 when there is
// no such table, and then traits know only ASCII.
int TableTraits(unsigned codePage, CodePageTraits *traits);

// UTF-8 text in codePage, exactly as the installer would spell it; 0 when it is no valid UTF-8, holds a zero, or
// holds a character the code page cannot spell exactly.
int SpellInCodePage(const std::string &text, unsigned codePage, std::string *bytes);

// Text of codePage as UTF-8; 0 when the bytes are no text of it (a byte or a pair that is no character, a lead byte
// at the end).
int TextOfCodePage(const std::string &bytes, unsigned codePage, std::string *text);

#endif
