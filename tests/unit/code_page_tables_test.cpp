// The builder's code page tables against the system's conversion, as the installer reads it, and the names on which a
// second library's tables once made the builder and the installer disagree.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "fixtures.h"
#include "pxpack_runner.h"
#include "src/win32/code_page_traits.h"
#include "src/win32/exact_ansi.h"
#include "src/portable/package_reader.h"
#include "src/portable/code_pages.h"
#include "tools/code_page.h"
#include "tools/code_page_tables.h"

namespace {

// The differences of one kind, the first few written out: "" when there are none.
class Differences {
public:
    explicit Differences(const char *what) : what_(what) {}
    void Add(unsigned where, unsigned system, unsigned table)
    {
        if (count_++ >= kShown) return;
        char line[96];
        snprintf(line, sizeof line, "\n  %s %04X: the system %04X, the table %04X", what_, where, system, table);
        text_ += line;
    }
    std::string Text() const
    {
        if (count_ == 0) return std::string();
        return std::to_string(count_) + (count_ == 1 ? " difference" : " differences") + text_;
    }

private:
    static const int kShown = 8;
    const char *what_;
    std::string text_;
    int count_ = 0;
};

unsigned SpellingValue(const char *spelled)
{
    size_t length = strlen(spelled);
    if (length == 1) return (unsigned char)spelled[0];
    return length == 2 ? (unsigned)(unsigned char)spelled[0] << 8 | (unsigned char)spelled[1] : 0xFFFFFFFFu;
}

}  // namespace

// For every code page a package may be in, the builder's traits from its tables are the installer's from the system:
// the lead bytes, each single byte's and each pair's upper case and the superscript digits; and the characters
// themselves both ways, each byte and pair as a character and each UTF-16 unit as the installer spells it exactly.
// A difference means that the system's conversion changed: scripts/make-code-page-tables.sh writes the tables anew.
TEST(BuilderCodePageTables, AgreeWithTheSystem)
{
    for (size_t i = 0; i < kAnsiCodePageCount; i++) {
        const unsigned codePage = kAnsiCodePages[i].number;
        SCOPED_TRACE("code page " + std::to_string(codePage));
        static CodePageTraits system, table;
        ASSERT_EQ(1, FillCodePageTraits(codePage, &system));
        ASSERT_EQ(1, TableTraits(codePage, &table));
        const CodePageTable *data = CodePageTableOf(codePage);
        ASSERT_NE(nullptr, data);
        Differences lead("lead byte"), single("byte's upper case"), pair("pair's upper case");
        Differences byteCharacter("byte's character"), pairCharacter("pair's character"), spelling("unit's spelling");
        for (unsigned b = 0; b < 256; b++) {
            if (system.lead.isLead[b] != table.lead.isLead[b]) lead.Add(b, system.lead.isLead[b], table.lead.isLead[b]);
            if (system.singleUpper[b] != table.singleUpper[b])
                single.Add(b, system.singleUpper[b], table.singleUpper[b]);
            char byte = (char)b;
            wchar_t character = b == 0 || system.lead.isLead[b] ? 0 : CodePageCharacter(codePage, &byte, 1);
            if (character != data->single[b]) byteCharacter.Add(b, character, data->single[b]);
        }
        for (unsigned lead = FIRST_LEAD_BYTE; lead < 256; lead++) {
            for (unsigned trail = 1; trail < 256; trail++) {
                unsigned at = lead << 8 | trail;
                char bytes[2] = {(char)lead, (char)trail};
                wchar_t character = system.lead.isLead[lead] ? CodePageCharacter(codePage, bytes, 2) : 0;
                if (character != data->pair[at]) pairCharacter.Add(at, character, data->pair[at]);
                if (trail < LOWEST_TRAIL_BYTE) continue;
                uint16_t systemUpper = system.doubleUpper[lead - FIRST_LEAD_BYTE][trail - LOWEST_TRAIL_BYTE];
                uint16_t tableUpper = table.doubleUpper[lead - FIRST_LEAD_BYTE][trail - LOWEST_TRAIL_BYTE];
                if (systemUpper != tableUpper) pair.Add(at, systemUpper, tableUpper);
            }
        }
        // Every unit but the surrogates, which no code page spells alone.
        for (unsigned unit = 1; unit < UTF16_UNITS; unit++) {
            if (unit >= 0xD800 && unit <= 0xDFFF) continue;
            wchar_t wide[2] = {(wchar_t)unit, 0};
            char spelled[PATH_TEXT_SIZE];
            unsigned expected =
                ExactAnsiText(wide, codePage, spelled, sizeof spelled) == AnsiExact ? SpellingValue(spelled) : 0;
            if (expected != data->spelling[unit]) spelling.Add(unit, expected, data->spelling[unit]);
        }
        for (const Differences *kind : {&lead, &single, &pair, &byteCharacter, &pairCharacter, &spelling})
            EXPECT_EQ("", kind->Text());
        for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; i++)
            EXPECT_STREQ(system.superscriptDigit[i], table.superscriptDigit[i]) << "superscript digit " << i;
    }
}

// Names on which the builder once read its code pages from a second library (iconv and glibc's letter case) and
// disagreed with the installer, now built by this builder as the installer reads them: rows of the user's own
// characters, letters whose upper case Windows keeps apart, a character Windows spells by the second of its two byte
// pairs, and a letter that 1258 spells only as a base letter and a combining accent, which Windows does not compose.
// tests/native/code_page_cases_test.sh builds the same names with the Linux builder; VerdictAgreement reads such
// names with --check.
TEST(BuilderCodePageTables, BuildNamesAsTheInstallerReadsThem)
{
    struct Case {
        unsigned codePage;
        std::vector<std::string> names;   // as the author types them, UTF-8
        std::vector<std::string> packed;  // the names the package holds; empty when the build is refused
        std::string refusal;
    };
    const std::string kNoTilde = "code page 1258 cannot spell '\xC3\x83' (U+00C3) at character 1 of '\xC3\x83.txt'";
    const Case cases[] = {
        {1253, {"\xCF\x83.txt", "\xCF\x82.txt", "\xCE\xBC.txt", "\xC2\xB5.txt"},
         {"\xF3.txt", "\xF2.txt", "\xEC.txt", "\xB5.txt"}, ""},
        {1253, {"\xCF\x83.txt", "\xCE\xA3.txt"}, {}, "installs to the same file as"},
        {1254, {"i.txt", "\xC4\xB1.txt"}, {"i.txt", "\xFD.txt"}, ""},
        {949, {"i.txt", "\xC4\xB1.txt"}, {"i.txt", "\xA9\xA5.txt"}, ""},
        {949, {"\xEE\x80\x80"}, {"\xC9\xA1"}, ""},
        {936, {"\xEE\x93\x86"}, {"\xA1\x40"}, ""},
        {950, {"\xEE\xBB\x94" "evil.txt"}, {"\x81\x5C" "evil.txt"}, ""},
        {932, {"\xE7\xBA\x8A.txt"}, {"\xFA\x5C.txt"}, ""},
        {1258, {"\xC4\x82.txt"}, {"\xC3.txt"}, ""},
        {1258, {"\xC3\x83.txt"}, {}, kNoTilde},
        {1258, {"A\xCC\x83.txt"}, {}, kNoTilde},
    };
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.bin", "bytes"));
    for (const Case &c : cases) {
        SCOPED_TRACE("code page " + std::to_string(c.codePage) + ", " + c.names[0]);
        DeleteFileA((work / "out.exe").c_str());
        std::vector<std::string> arguments = {"--codepage", std::to_string(c.codePage), "--stub", "stub.exe",
                                              "--out", "out.exe", "--name", "Names", "--version", "1"};
        for (const std::string &name : c.names) arguments.push_back("root:a.bin=" + name);
        RunResult run = RunPxpackIn(arguments, work.path(), CP_UTF8);
        if (c.packed.empty()) {
            EXPECT_EQ(1u, run.exitCode) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(c.refusal)) << run.err;
            continue;
        }
        ASSERT_EQ(0u, run.exitCode) << run.err;
        PackageHeader header;
        EntryRecord *records = NULL;
        int32_t count = 0;
        ASSERT_EQ(PackageLoaded, ReadPackageFile((work / "out.exe").c_str(), &header, &records, &count));
        std::vector<std::string> packed;
        for (int32_t i = 0; i < count; i++) packed.push_back(records[i].name);
        free(records);
        EXPECT_EQ(c.packed, packed);
    }
}
