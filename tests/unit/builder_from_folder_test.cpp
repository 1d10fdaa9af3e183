// The builder's --from: a folder packed is the tree the installer puts on disk, in a fixed order, without junk, and
// anything the installer would not install is refused.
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

namespace {

// A path as the file system takes it literally: names such as CON.txt or "..." that the usual paths cannot reach.
std::wstring LiteralPath(const std::string &path)
{
    return L"\\\\?\\" + WideFromUtf8(path);
}

int WriteLiteralFile(const std::string &path, const std::string &bytes)
{
    HANDLE file = CreateFileW(LiteralPath(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    int ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL) && written == bytes.size();
    return CloseHandle(file) && ok;
}

}  // namespace

// The folder, packed --from it, is what the installer puts on disk: every file in its category folder with its
// bytes, and nothing else; folder names are matched in any letter case. The real install run installs it.
TEST(BuilderFromFolder, InstallsTheTreeThatTheFolderHolds)
{
    const struct {
        const char *what;
        std::vector<std::string> folders;
        bool installerSpelling;
    } cases[] = {
        {"folders spelled as the installer spells them", kInstallerFolders, true},
        {"folders in other letter cases",
         {"LANGUAGES", "help", "plugins", "plugins\\eCW", "plugins\\adobe 8bf"}, false},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        std::vector<LayoutFile> layout = FullLayout(c.folders);
        ASSERT_TRUE(WriteLayout(work / "dir\\", layout));
        RunResult run = RunPxpack(FromArguments("dir"), work.path());
        ASSERT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ("", run.err) << c.what;

        std::string built;
        ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
        ScratchFolder package;
        ScratchFolder destination;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, built)) << c.what;
        EXPECT_EQ(1, InstallAllEntries(destination.path().c_str())) << c.what;
        EXPECT_EQ(InstalledTree(layout), ListTree(destination.path())) << c.what;
        EXPECT_TRUE(HoldsLayout(destination.path(), layout)) << c.what;
        if (c.installerSpelling) {
            EXPECT_EQ(ListTree(work / "dir\\"), ListTree(destination.path())) << c.what;
        }
    }
}

// What file managers and editors leave behind, what --exclude names and empty folders stay out of the package, and
// the builder names each item it left out on one line.
TEST(BuilderFromFolder, LeavesOutJunkAndExcludedFilesAndSaysWhich)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    const std::vector<LayoutFile> packed = {{"readme.txt", 1, "readme.txt", "read me"},
                                            {"Help\\Vignette.htm", 2, "Help\\Vignette.htm", "help"}};
    ASSERT_TRUE(WriteLayout(work / "dir\\", packed));
    const char *leftOut[] = {".DS_Store", "Thumbs.db", "DESKTOP.INI", "Help\\Vignette.htm~", "Help\\old.bak",
                             ".git\\config"};
    for (const char *junk : leftOut) {
        std::string path = work / "dir\\" + junk;
        CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), NULL);
        ASSERT_EQ(1, WriteWholeFile(path, "junk")) << junk;
    }
    ASSERT_TRUE(CreateDirectoryA((work / "dir\\stray").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((work / "dir\\Plugins").c_str(), NULL));
    std::vector<std::string> arguments = FromArguments("dir");
    arguments.insert(arguments.end(), {"--exclude", "*.bak"});
    RunResult run = RunPxpack(arguments, work.path());
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ("", run.err);
    std::string said = Lines(run.out)[0];
    EXPECT_EQ(0u, said.find("dir: left out 6 items:")) << said;
    for (const char *junk : {"'dir\\.DS_Store' (a hidden name)", "'dir\\.git' (a hidden name)",
                             "'dir\\Thumbs.db' (left behind", "'dir\\DESKTOP.INI' (left behind",
                             "'dir\\Help\\Vignette.htm~' (an editor's backup)",
                             "'dir\\Help\\old.bak' (matches --exclude '*.bak')"})
        EXPECT_NE(std::string::npos, said.find(junk)) << junk << " in " << said;
    ScratchFolder destination;
    std::string built;
    ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
    ASSERT_TRUE(LoadImageAsCatalogue(work, built));
    EXPECT_EQ(2, entryRecordCount);
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ(InstalledTree(packed), ListTree(destination.path()));
}

// Entries are ordered by install path whatever order the folder lists its files in and however it spells its
// folders, so two runs give one file; CATEGORY:PATH arguments follow the folder's files.
TEST(BuilderFromFolder, OrdersByInstallPathAndGivesIdenticalFiles)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    std::vector<LayoutFile> layout = FullLayout(kInstallerFolders);
    ASSERT_TRUE(WriteLayout(work / "a\\", layout));
    // Spelled so that the folders' own names sort otherwise than the installer's ("help" after "Plugins").
    std::vector<LayoutFile> respelled =
        FullLayout({"languages", "help", "PLUGINS", "PLUGINS\\ecw", "PLUGINS\\ADOBE 8BF"});
    std::vector<LayoutFile> reversed(respelled.rbegin(), respelled.rend());
    ASSERT_TRUE(WriteLayout(work / "b\\", reversed));
    ASSERT_EQ(1, WriteWholeFile(work / "extra.txt", "extra"));

    std::vector<std::string> withArgument = FromArguments("a", "1.exe");
    withArgument.push_back("help:extra.txt=A.chm");
    ASSERT_EQ(0u, RunPxpack(withArgument, work.path()).exitCode);
    ASSERT_EQ(0u, RunPxpack(FromArguments("a", "2.exe"), work.path()).exitCode);
    ASSERT_EQ(0u, RunPxpack(FromArguments("a", "3.exe"), work.path()).exitCode);
    ASSERT_EQ(0u, RunPxpack(FromArguments("b", "4.exe"), work.path()).exitCode);
    std::string first, second, third;
    ASSERT_EQ(1, ReadWholeFile(work / "2.exe", &first));
    ASSERT_EQ(1, ReadWholeFile(work / "3.exe", &second));
    ASSERT_EQ(1, ReadWholeFile(work / "4.exe", &third));
    EXPECT_TRUE(first == second) << "two runs over one folder";
    EXPECT_TRUE(first == third) << "one layout written in another order and spelling";

    std::string withExtra;
    ASSERT_EQ(1, ReadWholeFile(work / "1.exe", &withExtra));
    ScratchFolder package;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, withExtra));
    std::vector<LayoutFile> sorted = layout;
    std::sort(sorted.begin(), sorted.end(),
              [](const LayoutFile &x, const LayoutFile &y) { return x.installPath < y.installPath; });
    ASSERT_EQ((int32_t)sorted.size() + 1, entryRecordCount);
    for (size_t i = 0; i < sorted.size(); i++) {
        std::string installPath = std::string(CategorySubfolder(entryRecords[i].category) != NULL
                                                  ? CategorySubfolder(entryRecords[i].category)
                                                  : "") +
                                  entryRecords[i].name;
        EXPECT_EQ(sorted[i].installPath, installPath) << "entry " << i;
        EXPECT_EQ(sorted[i].category, entryRecords[i].category) << "entry " << i;
    }
    EXPECT_STREQ("A.chm", entryRecords[sorted.size()].name);
    EXPECT_EQ(CategoryHelp, entryRecords[sorted.size()].category);
}

// Anything the installer would not install as it stands: one line naming the path, exit status 1, nothing written.
TEST(BuilderFromFolder, RefusesWhatTheInstallerWouldNotInstallAndWritesNothing)
{
    const std::string longName = std::string(242, 'n');  // with "Plugins\Adobe 8BF\", one character too many
    const struct {
        const char *what;
        std::string path;  // below the folder; a folder when it ends in a backslash
        std::string named;
    } cases[] = {
        {"another folder at the top", "Scripts\\run.js", "dir\\Scripts'"},
        {"a folder inside a category folder", "Help\\Sub\\a.chm", "dir\\Help\\Sub'"},
        {"a name ending in a dot", "Help\\trail.", "'dir\\Help\\trail.': its name ends in a dot"},
        {"a name ending in a space", "trail ", "'dir\\trail ': its name ends in a dot or a space"},
        {"a folder below Plugins\\Ecw", "Plugins\\Ecw\\Deeper\\x.dll", "dir\\Plugins\\Ecw\\Deeper'"},
        {"an empty file", "Help\\empty.chm", "'dir\\Help\\empty.chm' is empty"},
        {"a device name", "CON.txt", "dir\\CON.txt'"},
        {"a device name with an extension in a category folder", "Plugins\\Adobe 8BF\\nul.8bf",
         "dir\\Plugins\\Adobe 8BF\\nul.8bf'"},
        {"a name of dots and spaces only", "Help\\ ..", "'dir\\Help\\ ..': its name has a part of only dots"},
        {"a name too long for its category folder", "Plugins\\Adobe 8BF\\" + longName,
         "dir\\Plugins\\Adobe 8BF\\" + longName + "'"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        ASSERT_TRUE(WriteLayout(work / "dir\\", FullLayout(kInstallerFolders)));
        std::string target = work / "dir\\" + c.path;
        for (size_t cut = c.path.find('\\'); cut != std::string::npos; cut = c.path.find('\\', cut + 1))
            CreateDirectoryA((work / "dir\\" + c.path.substr(0, cut)).c_str(), NULL);
        bool emptyFile = c.path.find("empty") != std::string::npos;
        if (c.path.back() != '\\') {
            ASSERT_EQ(1, WriteLiteralFile(target, emptyFile ? "" : "bytes")) << c.what;
        }
        std::vector<std::string> before = ListTree(work.path());

        RunResult run = RunPxpack(FromArguments("dir"), work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what << "\n" << run.err;
        std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(1u, lines.size()) << c.what << "\n" << run.err;
        EXPECT_EQ(0u, lines[0].find("pxpack: ")) << c.what << ": " << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.named)) << c.what << ": " << lines[0];
        EXPECT_EQ("", run.out) << c.what;
        EXPECT_EQ(before, ListTree(work.path())) << c.what << ": a file was written";
        // The scratch folder's own removal cannot reach the names that only literal paths reach.
        if (c.path.back() != '\\') DeleteFileW(LiteralPath(target).c_str());
    }
}

// --from given a file, or a category folder instead of the folder that holds it: the message says so and names the
// folder to give; a folder that packs all the same (its files then go into the viewer's folder itself) gets a note.
TEST(BuilderFromFolder, AFileOrACategoryFolderIsNamedForWhatItIs)
{
    const struct {
        const char *what;
        std::string from;
        DWORD exitCode;
        std::string said;
    } cases[] = {
        {"a file", "dir\\readme.txt", 1, "it is a file, not a folder; --from takes a folder laid out as the viewer's"},
        {"a category folder whose folders are no category", "dir\\Plugins", 1,
         "'dir\\Plugins' is named as the installer's folder Plugins; --from takes the folder that holds Plugins, the "
         "viewer's folder as it will be: 'dir'"},
        {"a category folder two levels down", "dir\\Plugins\\Adobe 8BF", 0,
         "note: its files are packed into the viewer's folder itself: 'dir\\Plugins\\Adobe 8BF' is named as the "
         "installer's folder Plugins\\Adobe 8BF; --from takes the folder that holds Plugins\\Adobe 8BF, the viewer's "
         "folder as it will be: 'dir'"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        ASSERT_TRUE(WriteLayout(work / "dir\\", FullLayout(kInstallerFolders)));
        RunResult run = RunPxpack(FromArguments(c.from), work.path());
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << "\n" << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.what << ": " << run.err;
        if (c.exitCode == 0) {
            std::vector<std::string> quiet = FromArguments(c.from, "quiet.exe");
            quiet.insert(quiet.begin(), "--quiet");
            run = RunPxpack(quiet, work.path());
            EXPECT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
            EXPECT_EQ("", run.err) << c.what;
        }
    }
}
