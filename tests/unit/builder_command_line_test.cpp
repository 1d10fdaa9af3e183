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
    EXPECT_NE(std::string::npos, help.out.find("874 Thai, 932 Japanese")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("1258 Vietnamese")) << help.out;
    // The help names each code page with the language that the installer's refusal gives it.
    std::string flowing;
    for (const std::string &line : Lines(help.out)) {
        size_t text = line.find_first_not_of(' ');
        if (text != std::string::npos) flowing += " " + line.substr(text);
    }
    for (size_t i = 0; i < kAnsiCodePageCount; i++) {
        const std::string named = std::to_string(kAnsiCodePages[i].number) + " " + kAnsiCodePages[i].language;
        EXPECT_NE(std::string::npos, flowing.find(named)) << named;
    }
}
