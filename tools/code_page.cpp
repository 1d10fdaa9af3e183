// The package's code page for the builder: which code pages a package may be in, and the author's text spelled in
// one, by the builder's tables of Windows' conversions (code_page_tables.h) on every system.
#include "code_page.h"

#include <string.h>
#include <vector>
#include "code_page_tables.h"
#include "printable_text.h"
#include "../src/portable/code_pages.h"
#include "unicode_text.h"

// The installer hands every name to Windows as text of the system's ANSI code page, the code page of its language for
// non-Unicode programs: one of these. "" for one of them, else why a package cannot be in codePage.
static std::string NotAnAnsiCodePage(unsigned codePage)
{
    if (AnsiCodePageLanguage(codePage) != NULL) return std::string();
    std::string what = "is not an ANSI code page";
    if (codePage == 65001) what = "is UTF-8, which is not an ANSI code page";
    else if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001)
        what = "is a UTF-16 or UTF-32 encoding, not an ANSI code page";
    else if (codePage == 437 || codePage == 850 || codePage == 852 || codePage == 866 || (codePage >= 737 && codePage <= 869))
        what = "is an OEM code page (the console's), not an ANSI code page";
    return "code page " + std::to_string(codePage) + " " + what +
           ": the installer hands names to Windows as text of the system's code page for non-Unicode programs, and "
           "that is always one of " + AnsiCodePageNumbers() + " (see pxpack --help)";
}

// Runs of three or more numbers in a row are written as one range, as people write them.
#define SHORTEST_RANGE 3

std::string AnsiCodePageNumbers()
{
    std::string text;
    for (size_t first = 0; first < kAnsiCodePageCount;) {
        size_t last = first;
        while (last + 1 < kAnsiCodePageCount && kAnsiCodePages[last + 1].number == kAnsiCodePages[last].number + 1)
            last++;
        if (!text.empty()) text += ", ";
        if (last + 1 - first >= SHORTEST_RANGE) {
            text += std::to_string(kAnsiCodePages[first].number) + " to " + std::to_string(kAnsiCodePages[last].number);
            first = last + 1;
        } else {
            text += std::to_string(kAnsiCodePages[first].number);
            first++;
        }
    }
    return text;
}

std::string AnsiCodePagesWithLanguages(char space)
{
    std::string text;
    for (size_t i = 0; i < kAnsiCodePageCount; i++) {
        std::string language = kAnsiCodePages[i].language;
        for (char &c : language)
            if (c == ' ') c = space;
        text += (i == 0 ? "" : ", ") + std::to_string(kAnsiCodePages[i].number) + space + language;
    }
    return text;
}

int LoadCodePage(unsigned codePage, CodePageTraits *traits, std::string *error)
{
    *error = NotAnAnsiCodePage(codePage);
    if (!error->empty()) return 0;
    if (TableTraits(codePage, traits)) return 1;
    *error = "code page " + std::to_string(codePage) + " has no table in this builder";
    return 0;
}

int ToCodePage(const std::string &text, unsigned codePage, std::string *bytes)
{
    return SpellInCodePage(text, codePage, bytes);
}

int FromCodePage(const std::string &bytes, unsigned codePage, std::string *text)
{
    return TextOfCodePage(bytes, codePage, text);
}

int SpellAuthorsText(const std::string &text, unsigned codePage, std::string *bytes, std::string *refusal)
{
    std::string composed;
    ComposedText(text, &composed);
    if (ToCodePage(composed, codePage, bytes)) return 1;
    std::vector<std::string> characters = CharactersOf(composed);
    std::string spelled;
    std::string which = "it";
    for (size_t i = 0; i < characters.size(); i++) {
        if (ToCodePage(characters[i], codePage, &spelled)) continue;
        which = CharacterAt(characters[i], i + 1);
        break;
    }
    *refusal = "code page " + std::to_string(codePage) + " cannot spell " + which + " of " + Quoted(composed) +
               " (--codepage names the code page of the systems the package is for)";
    return 0;
}
