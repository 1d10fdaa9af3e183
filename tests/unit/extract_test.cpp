// Entry extraction: exact copies, replaced files, and every refusal leaving the target and its folder as they were.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/globals.h"
#include "src/package/extract.h"

namespace {

typedef std::vector<std::string> Tree;

std::vector<FixtureFile> SmallFiles()
{
    return {{1, "a.txt", PatternBytes(3000, 1)}, {5, "b.8bf", PatternBytes(70000, 2)}, {2, "c.chm", "c"}};
}

}  // namespace

TEST(ExtractEntry, WorkedExampleEntriesAreCopiedByteForByte)
{
    ScratchFolder package, destination;
    std::vector<FixtureFile> files;
    for (int i = 0; i < 14; i++)
        files.push_back({5, "plugin" + std::to_string(i) + ".8bf", PatternBytes(i == 0 ? 480768 : 900 + 41 * i, 10 + i)});
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(57344), "ADOBE 8BF PLUGINS", "4.42", files)));
    Tree expected;
    for (int i = 0; i < 14; i++) {
        EXPECT_EQ(1, ExtractEntry(i, (destination / files[i].name).c_str())) << i;
        EXPECT_TRUE(HoldsBytes(destination / files[i].name, files[i].data)) << i;
        expected.push_back(files[i].name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListTree(destination.path()));
}

TEST(ExtractEntry, ExistingFileIsReplacedAndEndsAtTheEntrysLength)
{
    const std::string previous[] = {"", "x", std::string(3000, 'o'), PatternBytes(250000, 9)};
    for (const std::string &old : previous) {
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
        ASSERT_EQ(1, WriteWholeFile(destination / "a.txt", old));
        EXPECT_EQ(1, ExtractEntry(0, (destination / "a.txt").c_str())) << old.size();
        EXPECT_TRUE(HoldsBytes(destination / "a.txt", SmallFiles()[0].data)) << old.size();
        EXPECT_EQ(Tree{"a.txt"}, ListTree(destination.path())) << old.size();
    }
}

// Each refusal returns 0, leaves a previous file byte for byte (or no file where there was none),
// and leaves no temporary file beside it.
TEST(ExtractEntry, RefusalsLeaveTheDestinationAsItWas)
{
    struct Setting {
        ScratchFolder &package;
        ScratchFolder &destination;
        std::string image;
        HANDLE held;
    };
    struct Case {
        const char *what;
        int32_t index;
        std::function<void(Setting &)> arrange;
        bool onlyWithPrevious = false;
    };
    const Case cases[] = {
        {"index -1", -1, [](Setting &) {}},
        {"index at the record count", 3, [](Setting &) {}},
        {"index INT32_MAX", INT32_MAX, [](Setting &) {}},
        {"index INT32_MIN", INT32_MIN, [](Setting &) {}},
        {"index inside memory but past entryRecordCount", 2, [](Setting &) { entryRecordCount = 2; }},
        {"no catalogue", 0, [](Setting &) { entryRecords = nullptr; entryRecordCount = 0; }},
        {"dataSize 0", 1, [](Setting &) { entryRecords[1].dataSize = 0; }},
        {"dataSize -1", 1, [](Setting &) { entryRecords[1].dataSize = -1; }},
        {"dataSize INT32_MIN", 1, [](Setting &) { entryRecords[1].dataSize = INT32_MIN; }},
        {"entry cut short by the end of the file", 1,
         [](Setting &s) {
             WriteWholeFile(s.package / "setup.exe", s.image.substr(0, (size_t)entryRecords[1].dataOffset + 1000));
         }},
        {"entry wholly past the end of the file", 1,
         [](Setting &s) { WriteWholeFile(s.package / "setup.exe", s.image.substr(0, (size_t)entryRecords[1].dataOffset)); }},
        {"entry larger than any allocation", 1, [](Setting &) { entryRecords[1].dataSize = INT32_MAX; }},
        {"package file gone", 1, [](Setting &s) { DeleteFileA((s.package / "setup.exe").c_str()); }},
        {"read-only target", 1,
         [](Setting &s) { SetFileAttributesA((s.destination / "target").c_str(), FILE_ATTRIBUTE_READONLY); }, true},
        // Opening such a file for writing is refused, and a replacement must not get round that.
        {"hidden target", 1,
         [](Setting &s) { SetFileAttributesA((s.destination / "target").c_str(), FILE_ATTRIBUTE_HIDDEN); }, true},
        {"system target", 1,
         [](Setting &s) { SetFileAttributesA((s.destination / "target").c_str(), FILE_ATTRIBUTE_SYSTEM); }, true},
        {"target held open without sharing", 1,
         [](Setting &s) {
             s.held = CreateFileA((s.destination / "target").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
         },
         true},
    };
    for (const Case &c : cases) {
        for (bool withPrevious : {true, false}) {
            if (c.onlyWithPrevious && !withPrevious) continue;
            ScratchFolder package, destination;
            Setting setting{package, destination, BuildPackageImage(StubImage(), "T", "1", SmallFiles()),
                            INVALID_HANDLE_VALUE};
            ASSERT_EQ(1, LoadImageAsCatalogue(package, setting.image)) << c.what;
            if (withPrevious) {
                ASSERT_EQ(1, WriteWholeFile(destination / "target", "previous bytes"));
            }
            c.arrange(setting);
            EXPECT_EQ(0, ExtractEntry(c.index, (destination / "target").c_str())) << c.what << " " << withPrevious;
            if (setting.held != INVALID_HANDLE_VALUE) CloseHandle(setting.held);
            if (withPrevious) {
                EXPECT_TRUE(HoldsBytes(destination / "target", "previous bytes")) << c.what;
            } else {
                EXPECT_FALSE(FileExists(destination / "target")) << c.what;
            }
            EXPECT_EQ(withPrevious ? Tree{"target"} : Tree{}, ListTree(destination.path())) << c.what;
        }
    }
}

TEST(ExtractEntry, ReadOnlyTargetStaysReadOnly)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
    ASSERT_EQ(1, WriteWholeFile(destination / "a.txt", "old"));
    SetFileAttributesA((destination / "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, ExtractEntry(0, (destination / "a.txt").c_str()));
    EXPECT_NE(0u, GetFileAttributesA((destination / "a.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(HoldsBytes(destination / "a.txt", "old"));
}

// A replaced file is still the user's file: what the file system keeps of it beside its bytes stays. Wine keeps
// neither the not-content-indexed bit nor a set creation time nor alternate streams; each is checked where the
// file system showed that it keeps it.
TEST(ExtractEntry, ReplacedFileKeepsItsAttributesStreamsAndCreationTime)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
    std::string target = destination / "a.txt";
    ASSERT_EQ(1, WriteWholeFile(target, "old"));
    const DWORD kept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), kept));
    // An old creation time, so that a fresh file could not match it by chance.
    const FILETIME created = {0x12345678u, 0x01C00000u};
    HANDLE file = CreateFileA(target.c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    SetFileTime(file, &created, NULL, NULL);
    CloseHandle(file);
    bool streams = WriteWholeFile(target + ":note", "kept stream") == 1 && ListTree(destination.path()).size() == 1;
    if (!streams) DeleteFileA((target + ":note").c_str());
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &before));
    bool keepsCreationTime = CompareFileTime(&before.ftCreationTime, &created) == 0;

    EXPECT_EQ(1, ExtractEntry(0, target.c_str()));
    EXPECT_TRUE(HoldsBytes(target, SmallFiles()[0].data));
    WIN32_FILE_ATTRIBUTE_DATA after;
    ASSERT_TRUE(GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(before.dwFileAttributes & kept, after.dwFileAttributes & kept);
    if (keepsCreationTime) {
        EXPECT_EQ(0, CompareFileTime(&created, &after.ftCreationTime));
    }
    if (streams) {
        EXPECT_TRUE(HoldsBytes(target + ":note", "kept stream"));
    }
    EXPECT_EQ(Tree{"a.txt"}, ListTree(destination.path()));
}

// The folder must exist; nothing is made for a missing one, and a folder in the file's place is kept.
TEST(ExtractEntry, TargetsThatCannotBeFiles)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
    ASSERT_TRUE(CreateDirectoryA((destination / "folder").c_str(), NULL));
    ASSERT_EQ(1, WriteWholeFile(destination / "folder\\inside", "kept"));
    const std::string targets[] = {"missing\\a.txt", "missing\\deeper\\a.txt", "folder", "folder\\", ""};
    for (const std::string &target : targets) {
        EXPECT_EQ(0, ExtractEntry(0, (destination / target).c_str())) << target;
        EXPECT_EQ(Tree({"folder\\", "folder\\inside"}), ListTree(destination.path())) << target;
    }
    EXPECT_TRUE(HoldsBytes(destination / "folder\\inside", "kept"));
}
