// The builder's code page tables: read from the data compiled in (tools/code_pages/), and the conversions and name
// traits that they give.
#include "code_page_tables.h"

#include <stdlib.h>
#include <string.h>
#include <memory>

namespace {

// Pairs a code page number with the text of its table, as the included data lists them; a table is
// parsed only when CodePageTableOf is first asked for that code page.
struct TableText {
    unsigned codePage;
    const char *text;
};

const TableText kTableTexts[] = {
#include "code_pages/tables.inc"
};

const size_t kTableCount = sizeof kTableTexts / sizeof kTableTexts[0];

enum {
    BYTE_VALUES = 256,
    ASCII_END = 0x80,                  // the bytes below are ASCII in every code page
    MAX_HEX_DIGITS = 4,                // a UTF-16 unit, or a pair of bytes
    MAX_RUN_DIGITS = 5,                // a run's length, in decimal: at most a unit's whole range
    HIGHEST_UNIT = 0xFFFF,
    SURROGATE_FIRST = 0xD800,
    SURROGATE_LAST = 0xDFFF,
    HIGHEST_CODE_POINT = 0x10FFFF
};

// A hexadecimal number of the table, whole; 0 when the text is none or exceeds highest.
int ReadHex(const std::string &text, unsigned highest, unsigned *value)
{
    // Only upper-case hex digits count, and at most four, so "1F" reads as 31 while "1f" or
    // "10000" is refused.
    if (text.empty() || text.size() > MAX_HEX_DIGITS || text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return 0;
    *value = (unsigned)strtoul(text.c_str(), NULL, 16);
    return *value <= highest;
}

// A token "K:V" or "K:V+N": its key, its value and how many more follow; 0 when it is none.
int ReadRun(const std::string &token, unsigned highestKey, unsigned *key, unsigned *value, unsigned *more)
{
    // In "41:0041+3" the key is 0x41, the value 0x41 and three more follow, giving 0x41:0x41
    // through 0x44:0x44; a token without a colon is refused.
    size_t colon = token.find(':');
    size_t plus = token.find('+');
    if (colon == std::string::npos) return 0;
    std::string valueText = token.substr(colon + 1, plus == std::string::npos ? std::string::npos : plus - colon - 1);
    *more = 0;
    if (plus != std::string::npos) {
        const std::string count = token.substr(plus + 1);
        // At most five decimal digits keep *more at 99999 or less, so the sums below cannot wrap
        // before they are checked.
        if (count.empty() || count.size() > MAX_RUN_DIGITS || count.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        *more = (unsigned)strtoul(count.c_str(), NULL, 10);
    }
    // Checking key + more and value + more against their highest values keeps every index that
    // ReadTable's run loop writes inside its arrays.
    return ReadHex(token.substr(0, colon), highestKey, key) && ReadHex(valueText, HIGHEST_UNIT, value) &&
           *key + *more <= highestKey && *value + *more <= HIGHEST_UNIT;
}

// The words of the text from begin to end, split at spaces.
std::vector<std::string> WordsOf(const char *begin, const char *end)
{
    std::vector<std::string> words;
    for (const char *at = begin; at < end;) {
        while (at < end && *at == ' ') at++;
        const char *wordEnd = at;
        while (wordEnd < end && *wordEnd != ' ') wordEnd++;
        if (wordEnd > at) words.push_back(std::string(at, wordEnd));
        at = wordEnd;
    }
    return words;
}

// Reads one table's lines into table; 0 on a line that is not one of code_page_tables.h's.
int ReadTable(const char *text, CodePageTable *table)
{
    // Every array is reset first, so a table holds only what its own lines give.
    memset(table->isLead, 0, sizeof table->isLead);
    memset(table->single, 0, sizeof table->single);
    table->pair.assign(BYTE_PAIRS, 0);
    // Upper case starts as each unit itself, so "upper" lines need list only the units whose upper
    // case differs.
    table->upper.resize(UTF16_UNITS);
    for (unsigned unit = 0; unit < UTF16_UNITS; unit++) table->upper[unit] = (uint16_t)unit;
    table->spelling.assign(UTF16_UNITS, 0);
    // Exceptions wait until every line is read, so a "spell" line overrides the first-found
    // spelling whatever its place in the file.
    std::vector<std::pair<unsigned, unsigned>> exceptions;
    for (const char *line = text; *line != '\0';) {
        const char *end = strchr(line, '\n');
        if (end == NULL) end = line + strlen(line);
        std::vector<std::string> tokens = WordsOf(line, end);
        line = *end == '\n' ? end + 1 : end;
        if (tokens.empty()) continue;
        const std::string keyword = tokens[0];
        size_t first = 1;
        unsigned lead = 0;
        if (keyword == "row") {
            // A "row" is accepted only for a byte an earlier "lead" line declared, so lead lines
            // must come before their rows.
            if (tokens.size() < 2 || !ReadHex(tokens[1], BYTE_VALUES - 1, &lead) || !table->isLead[lead]) return 0;
            first = 2;
        } else if (keyword != "lead" && keyword != "bytes" && keyword != "upper" && keyword != "spell") {
            return 0;
        }
        for (size_t t = first; t < tokens.size(); t++) {
            const std::string &token = tokens[t];
            unsigned key = 0, value = 0, more = 0;
            if (keyword == "lead") {
                size_t dash = token.find('-');
                if (dash == std::string::npos || !ReadHex(token.substr(0, dash), BYTE_VALUES - 1, &key) ||
                    !ReadHex(token.substr(dash + 1), BYTE_VALUES - 1, &value) || value < key)
                    return 0;
                for (unsigned b = key; b <= value; b++) table->isLead[b] = 1;
            } else if (keyword == "spell") {
                size_t colon = token.find(':');
                if (colon == std::string::npos || !ReadHex(token.substr(0, colon), HIGHEST_UNIT, &key)) return 0;
                const std::string spelled = token.substr(colon + 1);
                // A value of 0 is refused because 0 in spelling means no exact spelling; "-"
                // records exactly that.
                if (spelled != "-" && (!ReadHex(spelled, HIGHEST_UNIT, &value) || value == 0)) return 0;
                exceptions.push_back({key, spelled == "-" ? 0u : value});
            } else {
                // Keys of "upper" are UTF-16 units; those of "bytes" and "row" are a single byte
                // or a trail byte.
                unsigned highestKey = keyword == "upper" ? (unsigned)HIGHEST_UNIT : (unsigned)BYTE_VALUES - 1;
                if (!ReadRun(token, highestKey, &key, &value, &more)) return 0;
                for (unsigned i = 0; i <= more; i++) {
                    if (keyword == "upper") {
                        table->upper[key + i] = (uint16_t)(value + i);
                        continue;
                    }
                    // For a row the sequence joins lead and trail: lead 0x81 with trail 0x40 gives
                    // 0x8140, which is also the spelling stored for its character.
                    unsigned sequence = keyword == "bytes" ? key + i : lead << 8 | (key + i);
                    if (keyword == "bytes") table->single[key + i] = (uint16_t)(value + i);
                    else table->pair[sequence] = (uint16_t)(value + i);
                    // The first byte or pair found for a character stays its spelling; later ones
                    // that map to the same character do not replace it.
                    if (table->spelling[value + i] == 0) table->spelling[value + i] = (uint16_t)sequence;
                }
            }
        }
    }
    for (const std::pair<unsigned, unsigned> &exception : exceptions)
        table->spelling[exception.first] = (uint16_t)exception.second;
    return 1;
}

// The code point of the UTF-8 sequence at text[*at], strictly (no overlong forms, no surrogates); moves *at past it.
// 0 when there is none.
int NextCodePoint(const std::string &text, size_t *at, unsigned long *codePoint)
{
    // The caller must pass *at below text.size(); nothing here checks it.
    const unsigned char first = (unsigned char)text[*at];
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 give length 0, as they start only overlong forms
    // or code points past U+10FFFF.
    size_t length = first < 0x80 ? 1 : first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                                   : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
    if (length == 0 || text.size() - *at < length) return 0;
    // The lead byte keeps 0x7F >> length bits: five for two bytes (0x1F), four for three, three
    // for four.
    unsigned long value = length == 1 ? first : first & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = (unsigned char)text[*at + i];
        if ((next & 0xC0) != 0x80) return 0;
        value = value << 6 | (next & 0x3F);
    }
    // Indexed by length, the least value each length may carry; E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    static const unsigned long kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLowest[length] || value > HIGHEST_CODE_POINT || (value >= SURROGATE_FIRST && value <= SURROGATE_LAST))
        return 0;
    *at += length;
    *codePoint = value;
    return 1;
}

// Writes one UTF-16 unit as UTF-8 in at most three bytes; the tables hold no value above 0xFFFF.
void AppendUtf8(unsigned unit, std::string *text)
{
    if (unit < 0x80) {
        *text += (char)unit;
    } else if (unit < 0x800) {
        *text += (char)(0xC0 | unit >> 6);
        *text += (char)(0x80 | (unit & 0x3F));
    } else {
        *text += (char)(0xE0 | unit >> 12);
        *text += (char)(0x80 | (unit >> 6 & 0x3F));
        *text += (char)(0x80 | (unit & 0x3F));
    }
}

}  // namespace

const CodePageTable *CodePageTableOf(unsigned codePage)
{
    // Each table is read on first use and kept; one that fails to read is not kept, so every later
    // call reads it again and gets NULL again.
    static std::unique_ptr<CodePageTable> tables[kTableCount];
    for (size_t i = 0; i < kTableCount; i++) {
        if (kTableTexts[i].codePage != codePage) continue;
        if (!tables[i]) {
            std::unique_ptr<CodePageTable> table(new CodePageTable);
            table->codePage = codePage;
            if (!ReadTable(kTableTexts[i].text, table.get())) return NULL;
            tables[i] = std::move(table);
        }
        return tables[i].get();
    }
    return NULL;
}

int TableTraits(unsigned codePage, CodePageTraits *traits)
{
    // ASCII traits are set before the table is looked up, so they stand even when 0 is returned.
    SetAsciiTraits(traits, codePage);
    const CodePageTable *table = CodePageTableOf(codePage);
    if (table == NULL) return 0;
    memcpy(traits->lead.isLead, table->isLead, sizeof traits->lead.isLead);
    // As the installer reads the system's conversion: the ASCII half as itself, a lead byte alone as no character,
    // and a byte that is none as its own value.
    for (int b = 0; b < BYTE_VALUES; b++) {
        // A byte below 0x80 is itself, a lead byte alone is no character, and a byte that is no
        // character keeps its own value as its upper case.
        uint16_t character = b < ASCII_END ? (uint16_t)b : table->isLead[b] ? 0 : table->single[b];
        traits->singleUpper[b] = character != 0 ? table->upper[character] : (uint16_t)b;
    }
    for (int lead = FIRST_LEAD_BYTE; lead < BYTE_VALUES; lead++) {
        if (!table->isLead[lead]) continue;
        for (int trail = LOWEST_TRAIL_BYTE; trail < BYTE_VALUES; trail++) {
            // The pair's character, upper-cased, lands at the offsets from FIRST_LEAD_BYTE and
            // LOWEST_TRAIL_BYTE; a pair that is no character stays 0.
            uint16_t character = table->pair[(unsigned)lead << 8 | (unsigned)trail];
            traits->doubleUpper[lead - FIRST_LEAD_BYTE][trail - LOWEST_TRAIL_BYTE] =
                character != 0 ? table->upper[character] : 0;
        }
    }
    // The superscript digits one to three in UTF-8; each is recorded only where the code page
    // spells it exactly and the spelling fits with its terminating zero.
    static const char *const kSuperscripts[SUPERSCRIPT_DIGIT_COUNT] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; i++) {
        std::string spelled;
        if (SpellInCodePage(kSuperscripts[i], codePage, &spelled) && spelled.size() < SUPERSCRIPT_SPELLING_SIZE)
            memcpy(traits->superscriptDigit[i], spelled.c_str(), spelled.size() + 1);
    }
    return 1;
}

int SpellInCodePage(const std::string &text, unsigned codePage, std::string *bytes)
{
    const CodePageTable *table = CodePageTableOf(codePage);
    if (table == NULL) return 0;
    // Built apart so that *bytes is left as it was when any character fails.
    std::string spelled;
    for (size_t at = 0; at < text.size();) {
        unsigned long codePoint = 0;
        // A zero, or a code point beyond the UTF-16 unit range, has no entry in spelling and is
        // refused.
        if (!NextCodePoint(text, &at, &codePoint) || codePoint == 0 || codePoint > HIGHEST_UNIT) return 0;
        uint16_t spelling = table->spelling[codePoint];
        if (spelling == 0) return 0;
        // A spelling of 256 or more is a pair, its lead byte (the high byte) written first: 0x8140
        // gives 0x81 then 0x40.
        if (spelling >= BYTE_VALUES) spelled += (char)(spelling >> 8);
        spelled += (char)(spelling & 0xFF);
    }
    *bytes = spelled;
    return 1;
}

int TextOfCodePage(const std::string &bytes, unsigned codePage, std::string *text)
{
    const CodePageTable *table = CodePageTableOf(codePage);
    if (table == NULL) return 0;
    std::string converted;
    for (size_t at = 0; at < bytes.size(); at++) {
        const unsigned char first = (unsigned char)bytes[at];
        // A zero byte is passed through as U+0000 instead of being looked up as a character.
        if (first == 0) {
            converted += '\0';
            continue;
        }
        uint16_t character = 0;
        if (!table->isLead[first]) character = table->single[first];
        else if (at + 1 < bytes.size()) character = table->pair[(unsigned)first << 8 | (unsigned char)bytes[++at]];
        if (character == 0) return 0;
        AppendUtf8(character, &converted);
    }
    *text = converted;
    return 1;
}
