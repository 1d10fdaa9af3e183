// Install run: packages made on the fly, installed into scratch trees that are listed whole.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/ui/globals.h"
#include "src/portable/entry_paths.h"
#include "src/win32/install_run.h"

namespace {

typedef std::vector<std::string> Tree;

int LoadFiles(const ScratchFolder &package, const std::vector<FixtureFile> &files)
{
    std::string image = BuildPackageImage(StubImage(), "Test", "1", files);
    return !image.empty() && LoadImageAsCatalogue(package, image);
}

// Nested folders below root whose folder text is exactly length characters, backslash included.
std::string MakeFolderOfLength(const std::string &root, size_t length)
{
    std::string folder = root;
    while (folder.size() < length) {
        size_t remaining = length - folder.size();
        size_t part = remaining > 100 ? 90 : remaining - 1;
        folder += std::string(part, (char)('d' + folder.size() % 20)) + "\\";
        CreateDirectoryA(folder.c_str(), NULL);
    }
    return folder;
}

}  // namespace

// The install run applies the same rule in the system's code page: a name that Windows would write under another
// name, or not at all, is not written and fails the run.
TEST(InstallRun, NamesWindowsCannotCreateAsTheyStandAreNotWritten)
{
    std::vector<std::string> names = {"trail.", "trail ", "what?.8bf", "a|b.htm", "tab\t.txt", "conout$.txt"};
    if (GetACP() == 1252) names.push_back("COM\xB9.dll");
    for (const std::string &name : names) {
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadFiles(package, {{1, "ok.txt", "ok"}, {1, name, "refused"}})) << name;
        EXPECT_EQ(0, InstallAllEntries(destination.path().c_str())) << name;
        EXPECT_EQ(Tree{"ok.txt"}, ListTree(destination.path())) << name;
    }
}

// Every code lands in its folder; codes outside the table behave exactly like the destination itself.
TEST(InstallRun, EveryCategoryCodeLandsInItsFolder)
{
    struct Case {
        int32_t code;
        Tree tree;
    };
    const Case cases[] = {
        {0, {"Languages\\", "Languages\\f.bin"}},
        {1, {"f.bin"}},
        {2, {"Help\\", "Help\\f.bin"}},
        {3, {"Plugins\\", "Plugins\\f.bin"}},
        {4, {"Plugins\\", "Plugins\\Ecw\\", "Plugins\\Ecw\\f.bin"}},
        {5, {"Plugins\\", "Plugins\\Adobe 8BF\\", "Plugins\\Adobe 8BF\\f.bin"}},
        {6, {"f.bin"}},
        {255, {"f.bin"}},
        {-1, {"f.bin"}},
        {INT32_MIN, {"f.bin"}},
        {INT32_MAX, {"f.bin"}},
    };
    for (const Case &c : cases) {
        ScratchFolder package, destination;
        std::string bytes = PatternBytes(777, (unsigned)c.code);
        ASSERT_EQ(1, LoadFiles(package, {{c.code, "f.bin", bytes}})) << c.code;
        EXPECT_EQ(1, InstallAllEntries(destination.path().c_str())) << c.code;
        EXPECT_EQ(Sorted(c.tree), ListTree(destination.path())) << c.code;
        EXPECT_TRUE(HoldsBytes(destination / c.tree.back(), bytes)) << c.code;
    }
}

TEST(InstallRun, WorkedExampleInstallsEveryPluginByteForByte)
{
    ScratchFolder package, destination;
    std::vector<FixtureFile> files = WorkedExampleFiles();
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(57344), "ADOBE 8BF PLUGINS", "4.42", files)));
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));

    Tree expected = {"Plugins\\", "Plugins\\Adobe 8BF\\"};
    for (const FixtureFile &file : files) expected.push_back("Plugins\\Adobe 8BF\\" + file.name);
    EXPECT_EQ(Sorted(expected), ListTree(destination.path()));
    for (const FixtureFile &file : files)
        EXPECT_TRUE(HoldsBytes(destination / ("Plugins\\Adobe 8BF\\" + file.name), file.data)) << file.name;
}

TEST(InstallRun, FileCountBoundsTheRunAndDecidesTheVerdict)
{
    struct Case {
        int32_t fileCount;
        int verdict;
        Tree tree;
    };
    const Tree all = {"Help\\", "Help\\b", "a", "c"};
    const Case cases[] = {
        {0, 1, {}},
        {-1, 0, {}},
        {INT32_MIN, 0, {}},
        {1, 1, {"a"}},
        {2, 1, {"Help\\", "Help\\b", "a"}},
        {3, 1, all},
        {4, 0, all},         // more than the records: the walk stops at the last one
        {INT32_MAX, 0, all},
    };
    for (const Case &c : cases) {
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadFiles(package, {{1, "a", "alpha"}, {2, "b", "beta"}, {1, "c", "gamma"}}));
        packageHeader.fileCount = c.fileCount;
        EXPECT_EQ(c.verdict, InstallAllEntries(destination.path().c_str())) << c.fileCount;
        EXPECT_EQ(Sorted(c.tree), ListTree(destination.path())) << c.fileCount;
    }
}

// Records beyond entryRecordCount may lie in memory; a fileCount that reaches them must not use them,
// not even to make the folder of their category.
TEST(InstallRun, NeverReadsPastTheLoadedRecords)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadFiles(package, {{1, "a", "alpha"}, {1, "b", "beta"}, {4, "beyond", "gamma"}}));
    entryRecordCount = 2;
    packageHeader.fileCount = 3;
    EXPECT_EQ(0, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ(Sorted({"a", "b"}), ListTree(destination.path()));
}

TEST(InstallRun, EntriesWithoutBytesAreNotCreatedAndFailTheRun)
{
    const int32_t sizes[] = {0, -1, INT32_MIN};
    for (int32_t size : sizes) {
        ScratchFolder package, destination;
        std::string image = BuildPackageImage(StubImage(), "T", "1",
                                              {{1, "a", "alpha"}, {5, "empty", "x"}, {2, "h", "help"}});
        PatchLe32(image, DirectoryRecordOffset(image, 1) + ENTRY_DATA_SIZE_AT, size);
        ASSERT_EQ(1, LoadImageAsCatalogue(package, image)) << size;
        EXPECT_EQ(0, InstallAllEntries(destination.path().c_str())) << size;
        // Not even its category folder is made.
        EXPECT_EQ(Sorted({"Help\\", "Help\\h", "a"}), ListTree(destination.path())) << size;
    }
}

// A damaged download: the checksummed entry with a changed byte is not written, its old file stays whole,
// the other entries are installed and the verdict is the failure.
TEST(InstallRun, DamagedChecksummedEntryFailsTheRunAndKeepsTheOldFile)
{
    ScratchFolder package, destination;
    const std::vector<FixtureFile> files = {{1, "a", "alpha"}, {2, "b", PatternBytes(5000, 6)}, {1, "c", "gamma"}};
    std::string image = BuildPackageImage(StubImage(), "T", "1", files, nullptr, WithChecksums);
    image[EntryDataPosition(image, 1) + 4000] ^= 1;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, image));
    ASSERT_TRUE(CreateDirectoryA((destination / "Help").c_str(), NULL));
    ASSERT_EQ(1, WriteWholeFile(destination / "Help\\b", "old help"));
    EXPECT_EQ(0, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ(Sorted({"Help\\", "Help\\b", "a", "c"}), ListTree(destination.path()));
    EXPECT_TRUE(HoldsBytes(destination / "Help\\b", "old help"));
    EXPECT_TRUE(HoldsBytes(destination / "c", "gamma"));
}

TEST(InstallRun, OnlyTheFirstFileCountRecordsAreInstalled)
{
    ScratchFolder package, destination;
    // The records after fileCount, an empty one among them, do not touch the verdict.
    ASSERT_EQ(1, LoadFiles(package, {{1, "a", "alpha"}, {3, "p", "plug"}, {1, "empty", ""}, {1, "late", "z"}}));
    packageHeader.fileCount = 2;
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ(Sorted({"Plugins\\", "Plugins\\p", "a"}), ListTree(destination.path()));
}

// The sign of life handed to the run reaches every copy, with its own context, between the pieces of each: a
// 3 MiB entry is copied in three pieces of the 1 MiB buffer, a small one in one.
TEST(InstallRun, TheSignOfLifeHandedToTheRunIsCalledForEveryPiece)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadFiles(package, {{1, "large", PatternBytes(3u << 20, 7)}, {3, "small", "s"}}));
    int calls = 0;
    SignOfLife alive = {[](void *context) { ++*(int *)context; }, &calls};
    EXPECT_EQ(InstallSucceeded, RunInstall(destination.path().c_str(), NULL, NULL, &alive));
    EXPECT_GE(calls, 4);
}

// The destination is made only as a side effect of making a subfolder, so order decides.
TEST(InstallRun, DamagedDataBeyondFileCountIsNeverTouched)
{
    // Records past fileCount are never installed, so data that lies outside the file there refuses nothing.
    ScratchFolder package;
    ScratchFolder destination;
    std::vector<FixtureFile> files = {{1, "a.txt", "alpha"}, {2, "b.hlp", "beta"}, {3, "c.dll", "gamma"}};
    std::string image = BuildPackageImage(StubImage(), "Test", "1", files);
    PatchLe32(image, (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]), 2);
    PatchLe32(image, DirectoryRecordOffset(image, 2) + ENTRY_DATA_OFFSET_AT, (int32_t)image.size() + 100);
    PatchLe32(image, DirectoryRecordOffset(image, 2) + ENTRY_DATA_SIZE_AT, 0x7ffffff0);
    ASSERT_EQ(1, LoadImageAsCatalogue(package, image));
    EXPECT_TRUE(recordedMessages.empty());
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ((Tree{"Help\\", "Help\\b.hlp", "a.txt"}), ListTree(destination.path()));
    EXPECT_TRUE(HoldsBytes(destination / "Help\\b.hlp", "beta"));
}

// The destination is made before its first file, whichever category comes first: a package whose first entries go to
// the destination itself installs into a new folder as one that begins with a subfolder's entries does.
TEST(InstallRun, RootEntriesInstallIntoANewDestination)
{
    struct Case {
        const char *what;
        std::vector<FixtureFile> files;
        Tree tree;
    };
    const Case cases[] = {
        {"root entry alone", {{1, "a", "alpha"}}, {"missing\\", "missing\\deeper\\", "missing\\deeper\\a"}},
        {"help entry first", {{2, "h", "help"}, {1, "a", "alpha"}},
         {"missing\\", "missing\\deeper\\", "missing\\deeper\\Help\\", "missing\\deeper\\Help\\h", "missing\\deeper\\a"}},
        {"root entry first", {{1, "a", "alpha"}, {2, "h", "help"}},
         {"missing\\", "missing\\deeper\\", "missing\\deeper\\Help\\", "missing\\deeper\\Help\\h", "missing\\deeper\\a"}},
        {"code 200 behaves as code 1", {{200, "a", "alpha"}}, {"missing\\", "missing\\deeper\\", "missing\\deeper\\a"}},
    };
    for (const Case &c : cases) {
        ScratchFolder package, scratch;
        ASSERT_EQ(1, LoadFiles(package, c.files)) << c.what;
        EXPECT_EQ(1, InstallAllEntries((scratch / "missing\\deeper\\").c_str())) << c.what;
        EXPECT_EQ(Sorted(c.tree), ListTree(scratch.path())) << c.what;
    }
}

TEST(InstallRun, DestinationWithoutBackslashIsGluedToWhatFollows)
{
    ScratchFolder package, scratch;
    ASSERT_EQ(1, LoadFiles(package, {{2, "h", "help"}, {1, "x", "root"}, {5, "p", "plug"}}));
    EXPECT_EQ(1, InstallAllEntries((scratch / "Tools").c_str()));
    EXPECT_EQ(Sorted({"ToolsHelp\\", "ToolsHelp\\h", "ToolsPlugins\\", "ToolsPlugins\\Adobe 8BF\\",
                      "ToolsPlugins\\Adobe 8BF\\p", "Toolsx"}),
              ListTree(scratch.path()));
    EXPECT_TRUE(HoldsBytes(scratch / "Toolsx", "root"));
}

TEST(InstallRun, NameWithFolderNeedsThatFolderToExist)
{
    const char *names[] = {"sub\\f.txt", "sub/f.txt"};
    for (const char *name : names) {
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadFiles(package, {{1, name, "root"}, {5, name, "plug"}}));
        EXPECT_EQ(0, InstallAllEntries(destination.path().c_str())) << name;
        // The category folder is made; the further folder is not.
        EXPECT_EQ(Sorted({"Plugins\\", "Plugins\\Adobe 8BF\\"}), ListTree(destination.path())) << name;

        CreateDirectoryA((destination / "sub").c_str(), NULL);
        CreateDirectoryA((destination / "Plugins\\Adobe 8BF\\sub").c_str(), NULL);
        EXPECT_EQ(1, InstallAllEntries(destination.path().c_str())) << name;
        EXPECT_TRUE(HoldsBytes(destination / "sub\\f.txt", "root")) << name;
        EXPECT_TRUE(HoldsBytes(destination / "Plugins\\Adobe 8BF\\sub\\f.txt", "plug")) << name;
        EXPECT_EQ(Sorted({"Plugins\\", "Plugins\\Adobe 8BF\\", "Plugins\\Adobe 8BF\\sub\\",
                          "Plugins\\Adobe 8BF\\sub\\f.txt", "sub\\", "sub\\f.txt"}),
                  ListTree(destination.path()))
            << name;
    }
}

// A later entry that would write the file of an earlier one, by any spelling Windows takes for it, is not written: the
// first file stays, and the run reports that the setup file cannot be installed whole.
TEST(InstallRun, LaterEntryOfAnEarlierFileIsRefusedAndTheFirstStays)
{
    const struct {
        const char *what;
        std::vector<FixtureFile> files;
        Tree tree;
        const char *kept;
    } cases[] = {
        {"the same name, an unknown code", {{1, "same", "first"}, {6, "same", "second"}}, {"same"}, "same"},
        {"letter case", {{3, "Glow.8bf", "first"}, {3, "GLOW.8BF", "second"}}, {"Plugins\\", "Plugins\\Glow.8bf"},
         "Plugins\\Glow.8bf"},
        {"a subfolder spelled in the name", {{3, "x.dll", "first"}, {1, "Plugins/x.dll", "second"}},
         {"Plugins\\", "Plugins\\x.dll"}, "Plugins\\x.dll"},
    };
    for (const auto &c : cases) {
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadFiles(package, c.files)) << c.what;
        EXPECT_EQ(InstallSetupDamaged, RunInstall(destination.path().c_str(), NULL, NULL, NULL)) << c.what;
        EXPECT_EQ(Sorted(c.tree), ListTree(destination.path())) << c.what;
        EXPECT_TRUE(HoldsBytes(destination / c.kept, "first")) << c.what;
    }
}

TEST(InstallRun, RepeatedRunWritesEverythingAgain)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadFiles(package, {{1, "a", "alpha"}, {4, "e", "ecw"}}));
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    ASSERT_EQ(1, WriteWholeFile(destination / "Plugins\\Ecw\\e", "changed since and longer"));
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    EXPECT_TRUE(HoldsBytes(destination / "Plugins\\Ecw\\e", "ecw"));
    EXPECT_EQ(Sorted({"Plugins\\", "Plugins\\Ecw\\", "Plugins\\Ecw\\e", "a"}), ListTree(destination.path()));
}

TEST(InstallRun, RelativeDestinationLeavesTheCurrentFolderAlone)
{
    ScratchFolder package, scratch;
    ASSERT_EQ(1, LoadFiles(package, {{5, "p", "plug"}, {1, "r", "root"}}));
    CurrentFolderChange change(scratch.path());
    std::wstring before = CurrentFolder();
    EXPECT_EQ(1, InstallAllEntries("rel\\"));
    EXPECT_EQ(before, CurrentFolder());
    EXPECT_EQ(Sorted({"rel\\", "rel\\Plugins\\", "rel\\Plugins\\Adobe 8BF\\", "rel\\Plugins\\Adobe 8BF\\p", "rel\\r"}),
              ListTree(scratch.path()));
}

// The destination is a subfolder of a scratch tree, first bare and then with every category folder already
// there, so any name that got out would land somewhere in the tree (or at the root of a drive) and show;
// the bare round also shows that no category folder is made for a refused name.
TEST(InstallRun, EscapingNamesAreRefusedAndNothingIsWrittenAnywhere)
{
    char unique[64];
    snprintf(unique, sizeof unique, "pxesc%lu", GetCurrentProcessId());
    const std::string n = unique;
    const std::string names[] = {
        "..\\" + n,       "../" + n,          "..\\..\\" + n,       "..\\..\\..\\" + n,   "a\\..\\..\\" + n,
        "a/../../" + n,   ".. \\" + n,        " ..\\" + n,          "...\\" + n,          ". \\" + n,
        ".\\" + n,        "..",               ".",                  " ",                  "...",
        "\\" + n,         "/" + n,            "\\\\server\\share\\" + n, "C:" + n,        "C:\\" + n,
        "C:..\\" + n,     "Z:\\tmp\\" + n,    n + ":stream",        n + "::$DATA",        "Help\\..\\..\\" + n,
        "\\\\?\\C:\\" + n, "sub\\..\\..\\" + n, ".\\..\\" + n, "..\\..\\..\\..\\" + n,
        // Devices open in every folder: NUL would swallow the bytes and count as installed.
        "NUL",            "nul.txt",          "Nul",
    };
    // Every depth of category folder: Plugins\Ecw is the deepest that four steps up leave.
    const int32_t codes[] = {1, 2, 3, 4, 5, 9};
    ScratchFolder package, scratch;
    const std::string destination = scratch / "outer\\dest\\";
    const char *folders[] = {"outer", "outer\\cwd", "outer\\dest"};
    const char *categoryFolders[] = {"outer\\dest\\Help", "outer\\dest\\Plugins", "outer\\dest\\Plugins\\Adobe 8BF",
                                     "outer\\dest\\Plugins\\Ecw", "outer\\dest\\Languages"};
    for (const char *folder : folders) CreateDirectoryA((scratch / folder).c_str(), NULL);
    CurrentFolderChange change(scratch / "outer\\cwd\\");
    const std::string elsewhere[] = {"C:\\" + n, "Z:\\tmp\\" + n, "C:\\" + n + ":stream"};

    for (int round = 0; round < 2; round++) {
        if (round == 1) {
            for (const char *folder : categoryFolders) CreateDirectoryA((scratch / folder).c_str(), NULL);
        }
        const Tree before = ListTree(scratch.path());
        for (const std::string &name : names) {
            for (int32_t code : codes) {
                ASSERT_EQ(1, LoadFiles(package, {{code, name, "escaped"}})) << name;
                EXPECT_EQ(0, InstallAllEntries(destination.c_str())) << name << " code " << code << " round " << round;
                EXPECT_EQ(before, ListTree(scratch.path())) << name << " code " << code << " round " << round;
                for (const std::string &place : elsewhere) {
                    EXPECT_FALSE(FileExists(place)) << name << " code " << code << " at " << place;
                    DeleteFileA(place.c_str());
                }
            }
        }
    }
}

// A name that is empty or ends in a separator names a folder, never a file: nothing is written.
TEST(InstallRun, NamesOfFoldersWriteNothing)
{
    const char *names[] = {"", "sub\\", "sub/"};
    for (const char *name : names) {
        ScratchFolder package, destination;
        CreateDirectoryA((destination / "sub").c_str(), NULL);
        ASSERT_EQ(1, LoadFiles(package, {{1, name, "folder?"}})) << name;
        EXPECT_EQ(0, InstallAllEntries(destination.path().c_str())) << name;
        EXPECT_EQ(Tree{"sub\\"}, ListTree(destination.path())) << name;
    }
}

// Texts that would not fit in 259 characters are refused before anything is made; the longest that fit are written.
TEST(InstallRun, PathLengthBoundaries)
{
    struct Case {
        size_t destinationLength;
        int32_t code;
        size_t nameLength;
        int verdict;
    };
    const Case cases[] = {
        {240, 1, 19, 1},  // path 259
        {240, 1, 20, 0},  // path 260
        {230, 5, 11, 1},  // folder 248, path 259
        {230, 5, 12, 0},  // path 260
        {241, 5, 1, 0},   // folder 259: no room for any name
        {242, 5, 1, 0},   // folder 260
        {255, 1, 3, 1},   // path 258 in a folder that leaves little room beside the name
        {258, 1, 1, 1},   // path 259 with a one-letter name
    };
    for (const Case &c : cases) {
        ScratchFolder package, scratch;
        std::string destination = MakeFolderOfLength(scratch.path(), c.destinationLength);
        ASSERT_EQ(c.destinationLength, destination.size());
        ASSERT_TRUE(FolderExists(destination)) << c.destinationLength;
        std::string name(c.nameLength, 'n');
        ASSERT_EQ(1, LoadFiles(package, {{c.code, name, "long"}}));
        const Tree before = ListTree(scratch.path());

        EXPECT_EQ(c.verdict, InstallAllEntries(destination.c_str())) << c.destinationLength << " " << c.nameLength;
        Tree after = ListTree(scratch.path());
        if (c.verdict == 0) {
            EXPECT_EQ(before, after) << c.destinationLength << " " << c.nameLength;
        } else {
            std::string folder = destination + (c.code == 5 ? "Plugins\\Adobe 8BF\\" : "");
            EXPECT_TRUE(HoldsBytes(folder + name, "long")) << c.destinationLength << " " << c.nameLength;
            EXPECT_EQ(before.size() + (c.code == 5 ? 3 : 1), after.size()) << c.destinationLength;
        }
    }
}

// The two buffers are filled only when everything fits, and never past their 260 bytes.
TEST(ComposeEntryPaths, RefusesWhatDoesNotFitWithoutWritingPastTheBuffers)
{
    struct Case {
        size_t destinationLength;
        int32_t code;
        size_t nameLength;
        int result;
    };
    const Case cases[] = {
        {240, 5, 1, 1},   {240, 5, 2, 0},  {241, 5, 1, 0}, {242, 5, 1, 0},  {258, 1, 1, 1},  {259, 1, 1, 0},
        {0, 1, 259, 1},   {1, 1, 259, 0},  {300, 1, 1, 0}, {300, 5, 1, 0},  {0, 5, 241, 1}, {0, 5, 242, 0},
        {259, 5, 0, 0},
    };
    for (const Case &c : cases) {
        std::string destination(c.destinationLength, 'd');
        std::string name(c.nameLength, 'n');
        struct Guarded {
            char text[PATH_TEXT_SIZE];
            char guard[32];
        } folder, path;
        memset(&folder, '#', sizeof folder);
        memset(&path, '#', sizeof path);
        EXPECT_EQ(c.result, ComposeEntryPaths(destination.c_str(), c.code, name.c_str(), folder.text, path.text))
            << c.destinationLength << " " << c.code << " " << c.nameLength;
        EXPECT_EQ(std::string(32, '#'), std::string(folder.guard, 32)) << c.destinationLength;
        EXPECT_EQ(std::string(32, '#'), std::string(path.guard, 32)) << c.destinationLength;
        if (c.result == 1) {
            std::string expectedFolder = destination + (c.code == 5 ? "Plugins\\Adobe 8BF\\" : "");
            EXPECT_EQ(expectedFolder, std::string(folder.text));
            EXPECT_EQ(expectedFolder + name, std::string(path.text));
        }
    }
}
