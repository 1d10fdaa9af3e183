// The builder's command line: mistakes that give the usage, and code pages that are no ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>
#include "fixtures.h"
#include "layout_folder.h"
#include "pxpack_runner.h"
#include "src/ui/globals.h"
#include "src/portable/categories.h"
#include "src/portable/code_pages.h"
#include "src/win32/install_run.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_format.h"

TEST(Builder, CommandLineMistakesGiveUsageAndExitTwo)
{
    const struct {
        std::vector<std::string> arguments;
        const char *named;
    } cases[] = {
        {{}, "nothing to do"},
        {{"--bogus"}, "--bogus"},
        {{"--version"}, "--version"},
        {{"--stub", "s.exe", "--out", "o.exe", "--name", "N", "--version", "1", "--name", "M", "5:a"}, "--name"},
        {{"--stub", "s.exe", "--name", "N", "--version", "1", "5:a"}, "--out"},
        {{"--list", "s.exe", "--out", "o.exe"}, "--out"},
        {{"--list", "s.exe", "t.exe"}, "t.exe"},
        {{"--check", "s.exe", "--list", "t.exe"}, "--list"},
        {{"--check", "s.exe", "--no-checksums"}, "--no-checksums"},
        {{"--check"}, "--check"},
        {{"--list", "--json"}, "option --list needs a value"},
        {{"--extract", "s.exe"}, "--extract takes a setup file and one folder"},
        {{"--extract", "s.exe", "a", "b"}, "--extract takes a setup file and one folder"},
        {{"--extract", "s.exe", "a", "--check", "t.exe"}, "--check"},
        {{"--extract", "s.exe", "a", "--from", "d"}, "--from"},
    };
    ScratchFolder work;
    for (const auto &c : cases) {
        RunResult run = RunPxpack(c.arguments, work.path());
        EXPECT_EQ(2u, run.exitCode) << c.named;
        EXPECT_NE(std::string::npos, run.err.find(c.named)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("usage: pxpack")) << run.err;
        EXPECT_EQ("", run.out) << c.named;
    }
    RunResult help = RunPxpack({"--help"}, work.path());
    EXPECT_EQ(0u, help.exitCode);
    EXPECT_EQ(0u, help.out.find("usage: pxpack")) << help.out;
    EXPECT_EQ("", help.err);
}

// A package's names are in an ANSI code page, the only kind that Windows' language for non-Unicode programs has: UTF-8,
// UTF-16 and the console's code pages are refused with the reason, and the list is in --help.
TEST(Builder, CodePagesThatAreNotAnsiAreRefusedWithTheReason)
{
    const struct {
        const char *codePage;
        const char *said;
    } cases[] = {
        {"65001", "code page 65001 is UTF-8, which is not an ANSI code page: the installer hands names to Windows"},
        {"1200", "code page 1200 is a UTF-16 or UTF-32 encoding, not an ANSI code page"},
        {"437", "code page 437 is an OEM code page (the console's), not an ANSI code page"},
        {"28591", "code page 28591 is not an ANSI code page"},
    };
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", "x"));
    for (const auto &c : cases) {
        RunResult run = RunPxpack({"--codepage", c.codePage, "--list", "s.exe"}, work.path());
        EXPECT_EQ(2u, run.exitCode) << c.codePage;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("874, 932, 936, 949, 950, 1250 to 1258")) << run.err;
    }
    RunResult help = RunPxpack({"--help"}, work.path());
    // The help names each code page with the language that the installer's refusal gives it (its lines wrapped
    // anywhere but within a code page's name).
    std::string flowing;
    for (const std::string &line : Lines(help.out)) {
        size_t text = line.find_first_not_of(' ');
        if (text != std::string::npos) flowing += " " + line.substr(text);
    }
    EXPECT_NE(std::string::npos, flowing.find("874 Thai, 932 Japanese")) << help.out;
    EXPECT_NE(std::string::npos, flowing.find("1258 Vietnamese")) << help.out;
    for (size_t i = 0; i < kAnsiCodePageCount; i++) {
        const std::string named = std::to_string(kAnsiCodePages[i].number) + " " + kAnsiCodePages[i].language;
        EXPECT_NE(std::string::npos, flowing.find(named)) << named;
    }
}

// Every path on the command line is the one the author typed, or none: Windows hands a program's ANSI arguments over
// with look-alikes in place of what the code page lacks ('ā' becomes 'a', a full-width '=' becomes '='), so the
// builder takes them from the wide command line, refuses a path that the ANSI code page cannot spell, and splits at
// '=' in the author's text. A look-alike file stands beside each path and is never read, replaced or made.
TEST(Builder, PathsAreTheAuthorsOwnOrRefused)
{
    const std::string macron = "Pexol\xC4\x81n";  // 'ā', which no Western or Cyrillic ANSI code page spells
    char spelled[16];
    BOOL lookAlike = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u0101", -1, spelled, sizeof spelled, NULL, &lookAlike) >
            0 &&
        !lookAlike)
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " spells U+0101";
    const struct {
        std::vector<std::string> arguments;
        const char *refused;  // in the message, or nullptr for a build that packs
    } cases[] = {
        {{"--codepage", "1257", "plugins:" + macron + ".dll"}, "cannot use 'plugins:Pexol\xC4\x81n.dll': the system's ANSI code page"},
        {{"--out", "Setup-" + macron + ".exe", "plugins:Pexolan.dll"}, "cannot use --out 'Setup-Pexol\xC4\x81n.exe'"},
        {{"--from", macron}, "cannot use --from 'Pexol\xC4\x81n'"},
        {{"--codepage", "932", "root:a.txt=b\xEF\xBC\x9D" "c.txt"}, nullptr},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        ASSERT_EQ(1, WriteWholeFile(work / "Pexolan.dll", "the look-alike"));
        ASSERT_EQ(1, WriteWholeFile(work / "a.txt", "the file named"));
        ASSERT_EQ(1, WriteWholeFile(work / "a.txt=b", "a look-alike's"));
        ASSERT_EQ(1, WriteWholeFile(work / "Setup-Pexolan.exe", "an older setup"));
        ASSERT_TRUE(CreateDirectoryA((work / "Pexolan").c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA((work / "Pexolan\\Plugins").c_str(), NULL));
        ASSERT_EQ(1, WriteWholeFile(work / "Pexolan\\Plugins\\p.dll", "a look-alike folder's"));
        std::vector<std::string> before = ListTree(work.path());
        std::vector<std::string> arguments = {"--stub", "stub.exe", "--name", "N", "--version", "1"};
        if (std::find(c.arguments.begin(), c.arguments.end(), "--out") == c.arguments.end())
            arguments.insert(arguments.end(), {"--out", "out.exe"});
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult run = RunPxpackIn(arguments, work.path(), CP_UTF8);
        EXPECT_TRUE(HoldsBytes(work / "Setup-Pexolan.exe", "an older setup")) << c.arguments.back();
        if (c.refused != nullptr) {
            EXPECT_EQ(1u, run.exitCode) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(c.refused)) << run.err;
            EXPECT_EQ(before, ListTree(work.path())) << "nothing is written";
            continue;
        }
        // The install name is what follows the author's own '=', with the full-width one in it, and the bytes are
        // those of the file before it.
        EXPECT_EQ(0u, run.exitCode) << run.err;
        std::string built;
        ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
        ASSERT_TRUE(LoadImageAsCatalogue(work, built));
        ASSERT_EQ(1, entryRecordCount);
        EXPECT_STREQ("b\x81\x81" "c.txt", entryRecords[0].name);
        EXPECT_EQ((int32_t)strlen("the file named"), entryRecords[0].dataSize);
    }
}
