// The builder's --extract: the folder back byte for byte, and every entry the installer would not write refused
// with nothing written outside the folder.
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

// Extracting a setup file built --from a folder gives the folder back byte for byte, into a new or an empty folder,
// also once the setup file is signed; each file written is printed.
TEST(BuilderExtract, GivesTheFolderBackByteForByte)
{
    const struct {
        const char *what;
        bool folderExists;
        bool signedFile;
    } cases[] = {
        {"into a new folder", false, false},
        {"into an empty folder", true, false},
        {"from a signed setup file", false, true},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        std::vector<LayoutFile> layout = FullLayout(kInstallerFolders);
        ASSERT_TRUE(WriteLayout(work / "dir\\", layout));
        ASSERT_EQ(0u, RunPxpack(FromArguments("dir"), work.path()).exitCode) << c.what;
        if (c.signedFile) {
            std::string built;
            ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
            AppendCertificateTable(built, 0, 1200);
            ASSERT_EQ(1, WriteWholeFile(work / "out.exe", built));
        }
        if (c.folderExists) {
            ASSERT_TRUE(CreateDirectoryA((work / "unpacked").c_str(), NULL));
        }

        RunResult run = RunPxpack({"--extract", "out.exe", "unpacked"}, work.path());
        ASSERT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ("", run.err) << c.what;
        EXPECT_EQ(ListTree(work / "dir\\"), ListTree(work / "unpacked\\")) << c.what;
        EXPECT_TRUE(HoldsLayout(work / "unpacked\\", layout)) << c.what;
        std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(layout.size() + 1, lines.size()) << c.what << "\n" << run.out;
        for (const LayoutFile &file : layout)
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "unpacked\\" + file.installPath))
                << c.what << ": " << file.installPath << " not printed\n" << run.out;
        EXPECT_NE(std::string::npos, lines.back().find(std::to_string(layout.size()) + " files written"))
            << lines.back();
    }
}

// A name that would leave the folder is refused by the installer's own rules: nothing lands outside DIR, every
// refusal is named, and the other entries are still written.
TEST(BuilderExtract, RefusesEscapingNamesAndWritesNothingOutsideTheFolder)
{
    const std::vector<FixtureFile> files = {
        {1, "ok.txt", "fine"},
        {2, "..\\..\\evil.dll", "evil"},
        {1, "\\rooted.txt", "evil"},
        {1, "C:evil.txt", "evil"},
        {1, "..", "evil"},
        {3, "Sub\\..\\..\\..\\up.dll", "evil"},
        {2, "/slash.chm", "evil"},
        {5, "COM1.8bf", "evil"},
        {0, "a.lng:stream", "evil"},
        {2, "Sub\\a.chm", "no folder"},
        {4, "ecw.dll", "fine too"},
    };
    ScratchFolder work;
    CreateDirectoryA((work / "a").c_str(), NULL);
    CreateDirectoryA((work / "a\\b").c_str(), NULL);
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1", files, nullptr,
                                                                  WithChecksums)));
    std::vector<std::string> expected = ListTree(work.path());
    for (const char *added : {"a\\b\\out\\", "a\\b\\out\\ok.txt", "a\\b\\out\\Plugins\\",
                              "a\\b\\out\\Plugins\\Ecw\\", "a\\b\\out\\Plugins\\Ecw\\ecw.dll"})
        expected.push_back(added);
    std::sort(expected.begin(), expected.end());

    RunResult run = RunPxpack({"--extract", "s.exe", "a\\b\\out"}, work.path());
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_EQ(expected, ListTree(work.path()));
    EXPECT_TRUE(HoldsBytes(work / "a\\b\\out\\ok.txt", "fine"));
    std::vector<std::string> refusals = Lines(run.err);
    ASSERT_EQ(files.size() - 2, refusals.size()) << run.err;
    for (size_t i = 1; i + 1 < files.size(); i++) {
        std::string label = "entry " + std::to_string(i) + " '" + files[i].name + "'";
        EXPECT_EQ("pxpack: not extracted: " + label, refusals[i - 1].substr(0, 23 + label.size()))
            << refusals[i - 1];
    }
    EXPECT_NE(std::string::npos, Lines(run.out).back().find("2 files written")) << run.out;
}

// The folder must be new or empty: anything there is left as it was.
TEST(BuilderExtract, RefusesAFolderThatIsNotEmpty)
{
    const struct {
        const char *what;
        std::string made;  // below the work folder; a folder when it ends in a backslash
        std::string named;
    } cases[] = {
        {"a folder holding a file", "out\\old.txt", "folder 'out' is not empty"},
        {"a folder holding an empty folder", "out\\Help\\", "folder 'out' is not empty"},
        {"a file in the folder's place", "out", "'out' is not a folder"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1",
                                                                      {{1, "old.txt", "new bytes"}}, nullptr,
                                                                      WithChecksums)));
        bool madeFolder = c.made.back() == '\\';
        if (c.made != "out") {
            ASSERT_TRUE(CreateDirectoryA((work / "out").c_str(), NULL)) << c.what;
        }
        if (madeFolder) {
            ASSERT_TRUE(CreateDirectoryA((work / c.made).c_str(), NULL)) << c.what;
        } else {
            ASSERT_EQ(1, WriteWholeFile(work / c.made, "old bytes")) << c.what;
        }
        std::vector<std::string> before = ListTree(work.path());
        RunResult run = RunPxpack({"--extract", "s.exe", "out"}, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what;
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << "\n" << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.named)) << c.what << ": " << run.err;
        EXPECT_EQ(before, ListTree(work.path())) << c.what;
        if (!madeFolder) {
            EXPECT_TRUE(HoldsBytes(work / c.made, "old bytes")) << c.what;
        }
    }
}

// An entry whose bytes do not match its checksum is refused after it was streamed in pieces: no part of it is left,
// no folder is made for it, and the other entries are written.
TEST(BuilderExtract, RefusesAnEntryThatDoesNotMatchItsChecksum)
{
    const std::string big = PatternBytes((1 << 20) * 2 + 5, 1);  // streamed in three pieces
    const struct {
        const char *what;
        std::vector<FixtureFile> files;
        int damaged;
        std::vector<std::string> tree;
        std::vector<std::pair<std::string, std::string>> held;
    } cases[] = {
        {"the only entry of its folder",
         {{1, "readme.txt", "read me"}, {4, "ecw.dll", big}, {2, "a.chm", "help"}},
         1,
         {"Help\\", "Help\\a.chm", "readme.txt"},
         {{"readme.txt", "read me"}, {"Help\\a.chm", "help"}}},
        {"an entry of a folder that an earlier entry made",
         {{5, "a.8bf", "first"}, {5, "b.8bf", big}},
         1,
         {"Plugins\\", "Plugins\\Adobe 8BF\\", "Plugins\\Adobe 8BF\\a.8bf"},
         {{"Plugins\\Adobe 8BF\\a.8bf", "first"}}},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        std::string image = BuildPackageImage(StubImage(), "P", "1", c.files, nullptr, WithChecksums);
        image[EntryDataPosition(image, c.damaged) + big.size() - 2] ^= 0x40;
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", image));
        RunResult run = RunPxpack({"--extract", "s.exe", "out"}, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what;
        std::vector<std::string> refusals = Lines(run.err);
        ASSERT_EQ(1u, refusals.size()) << c.what << "\n" << run.err;
        EXPECT_NE(std::string::npos, refusals[0].find("entry " + std::to_string(c.damaged) + " '" +
                                                      c.files[c.damaged].name + "' does not match its CRC-32"))
            << refusals[0];
        EXPECT_EQ(c.tree, ListTree(work / "out\\")) << c.what;
        for (const auto &held : c.held) EXPECT_TRUE(HoldsBytes(work / "out\\" + held.first, held.second)) << c.what;
    }
}

// As when installing, a later entry of an earlier entry's file, in any letter case, is not written: the first stays.
TEST(BuilderExtract, ALaterEntryOfAnEarlierFileIsNotExtracted)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1",
                                                                  {{2, "a.chm", "first"}, {2, "A.CHM", "second"},
                                                                   {1, "r.txt", "r"}},
                                                                  nullptr, WithChecksums)));
    RunResult run = RunPxpack({"--extract", "s.exe", "out"}, work.path());
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_EQ(std::vector<std::string>({"Help\\", "Help\\a.chm", "r.txt"}), ListTree(work / "out\\"));
    EXPECT_TRUE(HoldsBytes(work / "out\\Help\\a.chm", "first"));
    EXPECT_NE(std::string::npos, run.err.find("entry 1 'A.CHM' installs to the same file as entry 0 'a.chm'")) << run.err;
}
