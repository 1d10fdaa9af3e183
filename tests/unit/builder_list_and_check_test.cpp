// The builder's --list and --check: listings as the installer reads the names, the code page they are read in, and
// the report of everything the installer would refuse.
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
#include "src/win32/install_run.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_format.h"

TEST(Builder, ListingNamesTheCategories)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1", {{5, "a.8bf", "x"},
                                                                                           {0, "de.lng", "y"}})));
    RunResult list = RunPxpack({"--list", "s.exe"}, work.path());
    ASSERT_EQ(0u, list.exitCode) << list.err;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "a.8bf").find("plugins-8bf")) << list.out;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "de.lng").find("languages")) << list.out;
}


TEST(Builder, ListingRefusesFilesWithoutAGoodPackage)
{
    std::string image = BuildPackageImage(StubImage(), "P", "1", {{5, "a.8bf", "abc"}});
    std::string damaged = image;
    PatchLe32(damaged, DirectoryRecordOffset(damaged, 0) + ENTRY_DATA_SIZE_AT, (int32_t)damaged.size());
    std::string otherVersion = image;
    PatchBytes(otherVersion, TrailerFieldOffset(otherVersion, TRAILER_VERSION_AT), "2.0");
    const struct {
        const char *what;
        const char *content;  // nullptr: no file at all
        std::string bytes;
        const char *said;
    } cases[] = {
        {"stub without a package", "", StubImage() + std::string(TRAILER_SIZE, '\0'), "holds no package"},
        {"file shorter than a trailer", "", "MZ", "holds no package"},
        {"entry past the end of the file", "", damaged, "damaged"},
        {"other format version", "", otherVersion, "format version"},
        {"no such file", nullptr, "", "cannot read"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        if (c.content) {
            ASSERT_EQ(1, WriteWholeFile(work / "s.exe", c.bytes));
        }
        RunResult run = RunPxpack({"--list", "s.exe"}, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what;
        EXPECT_NE(std::string::npos, run.err.find("s.exe")) << c.what << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.what << ": " << run.err;
        EXPECT_EQ("", run.out) << c.what;
    }
}

// --check reads the setup file with the installer's own reader, name rules and checksum: one line per problem
// and exit status 1 whenever the installer would refuse the file or an entry; a summary line ends every report.
TEST(Builder, CheckReportsWhatTheInstallerWouldRefuse)
{
    const std::vector<FixtureFile> good = {{5, "a.8bf", PatternBytes(3000, 1)}, {2, "b.chm", PatternBytes(200, 2)},
                                           {1, "readme.txt", "read me"}};
    auto build = [](const std::vector<FixtureFile> &files, FixtureChecksums checksums = WithChecksums) {
        return BuildPackageImage(StubImage(), "P", "1", files, nullptr, checksums);
    };
    auto flipped = [](std::string image, int index) {
        image[EntryDataPosition(image, index) + 3] ^= 1;
        return image;
    };
    auto setFileCount = [](std::string &image, int32_t fileCount) {
        PatchLe32(image, (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]), fileCount);
    };
    std::string cutShort = build(good);
    PatchLe32(cutShort, DirectoryRecordOffset(cutShort, 1) + ENTRY_DATA_SIZE_AT, (int32_t)cutShort.size());
    std::string otherVersion = build(good);
    PatchBytes(otherVersion, TrailerFieldOffset(otherVersion, TRAILER_VERSION_AT), "2.0");
    std::string emptyEntry = build(good);
    PatchLe32(emptyEntry, DirectoryRecordOffset(emptyEntry, 2) + ENTRY_DATA_SIZE_AT, 0);
    std::string negativeCount = build(good);
    setFileCount(negativeCount, -1);
    // A damaged entry after fileCount is never installed, so it is no problem.
    std::string lateDamage = flipped(build(good), 2);
    setFileCount(lateDamage, 2);

    const struct {
        const char *what;
        std::string image;
        DWORD exitCode;
        std::vector<std::string> problems; // what each problem line says, in order
        bool fileRefused = false;          // the reader refuses the file: its one line, no summary
    } cases[] = {
        {"good file", build(good), 0, {}},
        {"good file without checksums", build(good, WithoutChecksums), 0, {}},
        {"a byte changed in a checksummed entry", flipped(build(good), 1), 1, {"entry 1 'b.chm' does not match"}},
        {"a byte changed in an entry without a checksum", flipped(build(good, WithoutChecksums), 1), 0, {}},
        {"two entries damaged", flipped(flipped(build(good), 0), 2), 1,
         {"entry 0 'a.8bf' does not match", "entry 2 'readme.txt' does not match"}},
        {"damaged entry after fileCount", lateDamage, 0, {}},
        {"entry past the end of the file", cutShort, 1,
         {"the file is damaged: a piece of its package lies outside the file (cut short?); the installer refuses it"},
         true},
        {"setup file cut short", build(good).substr(0, build(good).size() - 10), 1,
         {"holds no package at its end: it is no setup file made by pxpack, or one cut short (a download that stopped"},
         true},
        {"other format version", otherVersion, 1, {"another format version (not 1.0); the installer refuses it"}, true},
        {"no package", StubImage() + std::string(TRAILER_SIZE, '\0'), 1, {"the file holds no package at its end"}, true},
        {"a text file", "Dear author,\nthis is no setup file.\n", 1, {"the file holds no package at its end"}, true},
        {"random bytes", PatternBytes(5000, 77), 1, {"the file holds no package at its end"}, true},
        {"escaping name", build({{1, "ok.txt", "x"}, {2, "..\\..\\evil.dll", "evil"}}), 1,
         {"entry 1 '..\\..\\evil.dll' is refused: its name has a part of only dots and spaces"}},
        {"device name", build({{3, "COM1.dll", "x"}}), 1, {"entry 0 'COM1.dll' is refused: its name is a device name"}},
        {"names that reach another file or a folder",
         build({{3, "LongPluginName.dll", "x"}, {3, "LONG~OWB.DLL", "y"}, {5, "Glow.8bf", "x"},
                {3, "ADOB~C1F\\Glow.8bf", "y"}, {1, "plugins", "z"}, {3, "Ecw", "z"}, {1, "LPT0", "z"}}),
         1,
         {"entry 1 'LONG~OWB.DLL' is refused: its name has a part shaped like a short name with a ~",
          "entry 3 'ADOB~C1F\\Glow.8bf' is refused: its name has a part shaped like a short name with a ~",
          "entry 4 'plugins' is refused: its name is a category folder", "entry 5 'Ecw' is refused: its name is a category folder",
          "entry 6 'LPT0' is refused: its name is a device name"}},
        {"name too long for its category folder", build({{5, std::string(250, 'n'), "x"}}), 1,
         {"too long for its category folder"}},
        {"names Windows cannot create as they stand, each refusal naming its character",
         build({{5, "what?.8bf", "x"}, {5, "star*.8bf", "x"}, {2, "pipe|.htm", "x"}, {1, "trail.", "x"},
                {1, "tab\t.txt", "x"}, {1, "COM\xB9.txt", "x"}, {2, "Sub\\a.chm", "x"}, {1, "fine.txt", "x"}}),
         1,
         {"entry 0 'what?.8bf' is refused: its name holds one of < > : \" | ? *, which no Windows "
         "file name holds: '?' at "
          "character 5",
          "entry 1 'star*.8bf' is refused: its name holds one of", "entry 2 'pipe|.htm' is refused: its name holds one of",
          "entry 3 'trail.' is refused: its name ends in a dot or a space",
          "entry 4 'tab\\x09.txt' is refused: its name holds a control character: '\\x09' (U+0009) at character 4",
          "entry 5 'COM\xC2\xB9.txt' is refused: its name is a device name",  // read back as UTF-8
          "entry 6 'Sub\\a.chm' holds a folder, which the installer does not make"}},
        {"names Windows takes for one file", build({{1, "\xC4.txt", "a"}, {2, "x.htm", "b"}, {1, "\xE4.TXT", "c"}}), 1,
         {"entry 2 '\xC3\xA4.TXT' installs to the same file as entry 0 '\xC3\x84.txt'"}},
        {"empty entry", emptyEntry, 1, {"entry 2 'readme.txt' is empty"}},
        {"negative fileCount", negativeCount, 1, {"fileCount -1 is negative"}},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", c.image)) << c.what;
        RunResult run = RunPxpack({"--check", "s.exe"}, work.path());
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.out << run.err;
        std::vector<std::string> lines;
        for (size_t start = 0; start < run.out.size();) {
            size_t end = run.out.find("\r\n", start);
            if (end == std::string::npos) end = run.out.size();
            lines.push_back(run.out.substr(start, end - start));
            start = end + 2;
        }
        ASSERT_EQ(c.problems.size() + (c.fileRefused ? 0 : 1), lines.size()) << c.what << "\n" << run.out;
        for (size_t i = 0; i < c.problems.size(); i++) {
            EXPECT_EQ(0u, lines[i].find("s.exe: ")) << c.what << ": " << lines[i];
            EXPECT_NE(std::string::npos, lines[i].find(c.problems[i])) << c.what << ": " << lines[i];
        }
        if (!c.fileRefused) {
            std::string problems =
                std::to_string(c.problems.size()) + (c.problems.size() == 1 ? " problem" : " problems");
            EXPECT_NE(std::string::npos, lines.back().find(problems)) << c.what << ": " << lines.back();
        }
        EXPECT_EQ("", run.err) << c.what;
    }
}

// --list prints a name as the installer reads it, up to a zero byte, with control bytes escaped, and --json gives the
// same for scripts; the package's texts are read back from its code page.
TEST(Builder, ListingShowsNamesAsTheInstallerReadsThem)
{
    ScratchFolder work;
    std::string image = BuildPackageImage(StubImage(), "Caf\xE9 \"P\"", "1",
                                          {{5, std::string("ok.txt\0../../x", 15), "x"}, {1, "esc\x1B[2J.txt", "y"}});
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", image));
    RunResult list = RunPxpack({"--list", "s.exe"}, work.path());
    ASSERT_EQ(0u, list.exitCode) << list.err;
    EXPECT_EQ(std::string::npos, list.out.find("../../x")) << list.out;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "ok.txt").find("plugins-8bf")) << list.out;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "esc\\x1B[2J.txt").find("root")) << list.out;
    EXPECT_EQ(std::string::npos, list.out.find('\x1B')) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("package:   Caf\xC3\xA9 \"P\"")) << list.out;

    RunResult json = RunPxpack({"--list", "s.exe", "--json"}, work.path());
    ASSERT_EQ(0u, json.exitCode) << json.err;
    EXPECT_EQ(0u, json.out.find("{\"package\": \"Caf\xC3\xA9 \\\"P\\\"\", \"version\": \"1\", \"codePage\": 1252, "
                                "\"recordedCodePage\": null, \"fileCount\": 2, \"entries\": ["))
        << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"categoryName\": \"plugins-8bf\", \"offset\": ")) << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"name\": \"ok.txt\", \"installed\": true}")) << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"name\": \"esc\\u001b[2J.txt\"")) << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"crc32\": null")) << json.out;
    // Options go before, between or after the command and its file alike.
    const std::vector<std::string> placings[] = {
        {"--list", "--json", "s.exe"}, {"--json", "--list", "s.exe"}, {"--list=s.exe", "--json"},
        {"--list", "--codepage", "1252", "--json", "s.exe"}};
    for (const std::vector<std::string> &placing : placings) {
        RunResult placed = RunPxpack(placing, work.path());
        EXPECT_EQ(0u, placed.exitCode) << placing[1] << "\n" << placed.err;
        EXPECT_EQ(json.out, placed.out) << placing[1];
    }

    RunResult version = RunPxpack({"--tool-version"}, work.path());
    EXPECT_EQ(0u, version.exitCode);
    std::vector<std::string> lines = Lines(version.out);
    ASSERT_EQ(2u, lines.size()) << version.out;
    EXPECT_EQ("pxpack 1.3", lines[0]);
    // The builder of the tests takes the 64-bit installer built beside it.
    EXPECT_EQ(0u, lines[1].find("installer without --stub: ")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find("setup.exe (64-bit; reads entries stored as they are, deflated ones "
                                               "(--compress) and LZMA ones (--compress=lzma), chained or not)"))
        << lines[1];
}

// --list, --check and --extract say which code page they read the names in; read in the default one, names outside
// ASCII may be meant for another, and they say so (unless --quiet); a package of ASCII names needs no word of it.
TEST(Builder, ReadingSaysWhichCodePageTheNamesAreReadIn)
{
    ScratchFolder work;
    // "Фильтры" in code page 1251, read in 1252 as "Ôèëüòðû".
    const std::string cyrillic = "\xD4\xE8\xEB\xFC\xF2\xF0\xFB";
    ASSERT_EQ(1, WriteWholeFile(work / "ru.exe", BuildPackageImage(StubImage(), cyrillic, "1", {{1, cyrillic + ".txt", "x"}})));
    ASSERT_EQ(1, WriteWholeFile(work / "en.exe", BuildPackageImage(StubImage(), "Filters", "1", {{1, "a.txt", "x"}})));
    const std::string hint = " (2 texts are not ASCII: if a name looks wrong, give the package's code page with --codepage N)";
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"--list", "ru.exe"}, "codepage:  1252, the default" + hint + "\r\n"},
        {{"--codepage", "1251", "--list", "ru.exe"}, "codepage:  1251\r\n"},
        {{"--quiet", "--list", "ru.exe"}, "codepage:  1252, the default\r\n"},
        {{"--list", "en.exe"}, "codepage:  1252, the default\r\n"},
        {{"--check", "ru.exe"}, "verified by CRC-32; names read in code page 1252, the default" + hint + "; 0 problems"},
        {{"--codepage", "1251", "--check", "ru.exe"}, "verified by CRC-32; names read in code page 1251; 0 problems"},
        {{"--extract", "ru.exe", "out1"}, "written into out1; names read in code page 1252, the default" + hint + "; 0"},
    };
    for (const auto &c : cases) {
        RunResult run = RunPxpack(c.arguments, work.path());
        EXPECT_EQ(0u, run.exitCode) << c.said << "\n" << run.err;
        EXPECT_NE(std::string::npos, run.out.find(c.said)) << run.out;
    }
    RunResult list = RunPxpack({"--codepage", "1251", "--list", "ru.exe"}, work.path());
    EXPECT_NE(std::string::npos, list.out.find("package:   \xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD1\x82\xD1\x80\xD1\x8B\r\n"))
        << list.out;
}

// A package records its code page, so --list, --check and --extract read its names in it without being told;
// --codepage still reads them in another. 'Ø' is 0xA8 in the Baltic code page 1257, which 1252 reads as '¨'.
TEST(Builder, ReadingTakesTheCodePageThePackageRecords)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.bin", "x"));
    const std::string slashedO = "\xC3\x98";  // Ø in UTF-8
    RunResult built = RunPxpackIn({"--codepage", "1257", "--stub", "stub.exe", "--out", "lv.exe", "--name", slashedO,
                                   "--version", "1", "root:a.bin=" + slashedO + ".txt"},
                                  work.path(), CP_UTF8);
    ASSERT_EQ(0u, built.exitCode) << built.err;
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> said;
    } cases[] = {
        {{"--list", "lv.exe"}, {"package:   " + slashedO + "\r\n", "codepage:  1257, recorded in the package\r\n",
                                "  " + slashedO + ".txt\r\n"}},
        {{"--codepage", "1252", "--list", "lv.exe"}, {"package:   \xC2\xA8\r\n", "codepage:  1252\r\n"}},
        {{"--list", "lv.exe", "--json"}, {"\"codePage\": 1257, \"recordedCodePage\": 1257, ",
                                          "\"name\": \"" + slashedO + ".txt\""}},
        {{"--codepage", "1252", "--list", "lv.exe", "--json"}, {"\"codePage\": 1252, \"recordedCodePage\": 1257, "}},
        {{"--check", "lv.exe"}, {"names read in code page 1257, recorded in the package; 0 problems"}},
        {{"--extract", "lv.exe", "out"}, {"names read in code page 1257, recorded in the package; 0 problems"}},
    };
    for (const auto &c : cases) {
        RunResult run = RunPxpackIn(c.arguments, work.path(), CP_UTF8);
        EXPECT_EQ(0u, run.exitCode) << c.arguments.back() << "\n" << run.err;
        for (const std::string &said : c.said) EXPECT_NE(std::string::npos, run.out.find(said)) << said << "\n" << run.out;
    }
    EXPECT_TRUE(HoldsBytes(work / ("out\\" + slashedO + ".txt"), "x"));
}
