// Writes the builder's code page tables (tools/code_pages/) from this system's conversion, the installer's own.
//   usage: code_page_table_writer.exe FOLDER   (scripts/make-code-page-tables.sh runs it under Wine)
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>
#include "src/win32/code_page_traits.h"
#include "src/win32/exact_ansi.h"
#include "src/portable/package_format.h"
#include "src/portable/code_pages.h"
#include "tools/code_page.h"

namespace {

enum { TOKENS_PER_LINE = 12, BYTE_VALUES = 256 };

// Lines of one kind: "KEYWORD token token ...", a new line with the same start after every TOKENS_PER_LINE tokens.
class LineWriter {
public:
    explicit LineWriter(const std::string &start) : start_(start) {}
    void Add(const std::string &token)
    {
        if (count_ % TOKENS_PER_LINE == 0) text_ += (count_ == 0 ? "" : "\n") + start_;
        text_ += " " + token;
        count_++;
    }
    std::string Text() const { return count_ == 0 ? std::string() : text_ + "\n"; }

private:
    std::string start_, text_;
    int count_ = 0;
};

std::string Hex(unsigned value, int digits)
{
    char text[16];
    snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Runs of consecutive keys that map to consecutive values, written "KEY:VALUE" or "KEY:VALUE+MORE".
void WriteRuns(const std::vector<std::pair<unsigned, unsigned>> &pairs, int keyDigits, LineWriter *line)
{
    for (size_t i = 0; i < pairs.size();) {
        size_t end = i + 1;
        while (end < pairs.size() && pairs[end].first == pairs[end - 1].first + 1 &&
               pairs[end].second == pairs[end - 1].second + 1)
            end++;
        std::string token = Hex(pairs[i].first, keyDigits) + ":" + Hex(pairs[i].second, 4);
        if (end - i > 1) token += "+" + std::to_string(end - i - 1);
        line->Add(token);
        i = end;
    }
}

// The table of one code page, as code_page_tables.h describes its lines.
int TableText(unsigned codePage, std::string *text)
{
    CodePageTraits traits;
    if (!FillCodePageTraits(codePage, &traits)) return 0;
    std::map<unsigned, unsigned> firstSpelling, upper;
    // Every byte sequence that spells a character, in order: single bytes, then pairs by lead and trail byte.
    std::vector<std::pair<unsigned, unsigned>> sequences;

    LineWriter leadLine("lead");
    for (int b = FIRST_LEAD_BYTE; b < BYTE_VALUES; b++) {
        if (!traits.lead.isLead[b] || (b > FIRST_LEAD_BYTE && traits.lead.isLead[b - 1])) continue;
        int last = b;
        while (last + 1 < BYTE_VALUES && traits.lead.isLead[last + 1]) last++;
        leadLine.Add(Hex((unsigned)b, 2) + "-" + Hex((unsigned)last, 2));
    }
    std::vector<std::pair<unsigned, unsigned>> singles;
    for (int b = 1; b < BYTE_VALUES; b++) {
        char byte = (char)b;
        wchar_t character = traits.lead.isLead[b] ? 0 : CodePageCharacter(codePage, &byte, 1);
        if (character == 0) continue;
        singles.push_back({(unsigned)b, (unsigned)character});
        sequences.push_back({(unsigned)b, (unsigned)character});
        if (traits.singleUpper[b] != character) upper[character] = traits.singleUpper[b];
    }
    LineWriter bytesLine("bytes");
    WriteRuns(singles, 2, &bytesLine);
    std::string rows;
    for (int lead = FIRST_LEAD_BYTE; lead < BYTE_VALUES; lead++) {
        if (!traits.lead.isLead[lead]) continue;
        std::vector<std::pair<unsigned, unsigned>> row;
        // Every trail byte, though the name rules read only those from LOWEST_TRAIL_BYTE: what a name's bytes are
        // as text comes from here too.
        for (int trail = 1; trail < BYTE_VALUES; trail++) {
            char pair[2] = {(char)lead, (char)trail};
            wchar_t character = CodePageCharacter(codePage, pair, 2);
            if (character == 0) continue;
            row.push_back({(unsigned)trail, (unsigned)character});
            sequences.push_back({(unsigned)(lead << 8 | trail), (unsigned)character});
            if (trail >= LOWEST_TRAIL_BYTE) {
                unsigned folded = traits.doubleUpper[lead - FIRST_LEAD_BYTE][trail - LOWEST_TRAIL_BYTE];
                if (folded != character) upper[character] = folded;
            }
        }
        LineWriter rowLine("row " + Hex((unsigned)lead, 2));
        WriteRuns(row, 2, &rowLine);
        rows += rowLine.Text();
    }
    std::vector<std::pair<unsigned, unsigned>> upperPairs(upper.begin(), upper.end());
    LineWriter upperLine("upper");
    WriteRuns(upperPairs, 4, &upperLine);

    // The way back: each character as the installer spells it exactly. Written only where that is not its first
    // sequence above, or where it has no exact spelling at all.
    LineWriter spellLine("spell");
    for (const std::pair<unsigned, unsigned> &sequence : sequences) {
        if (!firstSpelling.insert({sequence.second, sequence.first}).second) continue;
        wchar_t wide[2] = {(wchar_t)sequence.second, 0};
        char spelled[PATH_TEXT_SIZE];
        std::string spelling = "-";
        if (ExactAnsiText(wide, codePage, spelled, sizeof spelled) == AnsiExact) {
            size_t length = strlen(spelled);
            unsigned value = length == 1 ? (unsigned char)spelled[0]
                                         : (unsigned)(unsigned char)spelled[0] << 8 | (unsigned char)spelled[1];
            if (length > 2 || length == 0) return 0;
            if (value == sequence.first) continue;
            spelling = Hex(value, length == 1 ? 2 : 4);
        }
        spellLine.Add(Hex(sequence.second, 4) + ":" + spelling);
    }
    *text = "// Code page " + std::to_string(codePage) +
            " as Windows converts it (Wine's conversion): written by scripts/make-code-page-tables.sh, not by hand.\n"
            "R\"(\n" + leadLine.Text() + bytesLine.Text() + rows + upperLine.Text() + spellLine.Text() + ")\"\n";
    return 1;
}

int WriteFile(const std::string &path, const std::string &text)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == NULL) return 0;
    int ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: code_page_table_writer FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::string index =
        "// The builder's code page tables, one file each: written by scripts/make-code-page-tables.sh.\n";
    for (size_t i = 0; i < kAnsiCodePageCount; i++) {
        const unsigned codePage = kAnsiCodePages[i].number;
        std::string text;
        const std::string name = std::to_string(codePage) + ".inc";
        if (!TableText(codePage, &text) || !WriteFile(folder + "\\" + name, text)) {
            fprintf(stderr, "code_page_table_writer: could not write the table of code page %u\n", codePage);
            return 1;
        }
        index += "{" + std::to_string(codePage) + ",\n#include \"" + name + "\"\n},\n";
    }
    if (!WriteFile(folder + "\\tables.inc", index)) {
        fprintf(stderr, "code_page_table_writer: could not write the index of the tables\n");
        return 1;
    }
    return 0;
}
