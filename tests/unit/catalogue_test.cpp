// Catalogue loading: the worked-example shape, the count and version checks, and every kind of damaged package.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include "fixtures.h"
#include "src/ui/globals.h"
#include "src/ui/loader_message.h"
#include "src/portable/package_reader.h"

namespace {

std::string ExampleImage()
{
    return BuildPackageImage(StubImage(57344), "ADOBE 8BF PLUGINS", "4.42", WorkedExampleFiles());
}

std::string SmallImage()
{
    return BuildPackageImage(StubImage(), "Small", "1", {{1, "a.txt", "alpha"}, {2, "b.hlp", "beta!"}});
}

}  // namespace

TEST(Catalogue, WorkedExampleLoadsWithItsValues)
{
    ScratchFolder folder;
    ASSERT_EQ(1, LoadImageAsCatalogue(folder, ExampleImage()));
    EXPECT_TRUE(recordedMessages.empty());
    EXPECT_EQ(14, packageHeader.fileCount);
    EXPECT_STREQ("ADOBE 8BF PLUGINS", packageHeader.packageName);
    EXPECT_STREQ("4.42", packageHeader.packageVersion);
    ASSERT_EQ(14, entryRecordCount);
    for (int i = 0; i < 14; i++) EXPECT_EQ(5, entryRecords[i].category) << i;
    EXPECT_EQ(57564, entryRecords[0].dataOffset);
    EXPECT_EQ(480768, entryRecords[0].dataSize);
    EXPECT_STREQ("plugin0.8bf", entryRecords[0].name);
    EXPECT_EQ(0, entryRecords[13].reserved0);
    EXPECT_EQ(0, entryRecords[13].reserved1);
    EXPECT_EQ(WideFromUtf8(folder / "setup.exe"), std::wstring(modulePath));
}

TEST(Catalogue, EntryCountZeroEndsSilentlyWhateverTheVersion)
{
    const char *versions[] = {"1.0", "2.0", "\0\0\0", "xyz"};
    for (const char *version : versions) {
        ScratchFolder folder;
        std::string image = SmallImage();
        PatchLe32(image, TrailerFieldOffset(image, TRAILER_ENTRY_COUNT_AT), 0);
        PatchBytes(image, TrailerFieldOffset(image, TRAILER_VERSION_AT), std::string(version, 3));
        EXPECT_EQ(0, LoadImageAsCatalogue(folder, image)) << version;
        EXPECT_TRUE(recordedMessages.empty()) << version;
    }
}

TEST(Catalogue, FileWithoutPackageEndsSilently)
{
    ScratchFolder folder;
    EXPECT_EQ(0, LoadImageAsCatalogue(folder, std::string(4096, '\0')));
    EXPECT_EQ(0, LoadImageAsCatalogue(folder, "MZ"));
    EXPECT_TRUE(recordedMessages.empty());
}

TEST(Catalogue, VersionDifferingInAnyByteGivesTheWrongVersionMessage)
{
    const char *versions[] = {"0.0", "1,0", "1.1", "1.0\0", "\0\0\0", "2.0"};
    for (const char *version : versions) {
        ScratchFolder folder;
        std::string image = SmallImage();
        std::string bytes(version, 3);
        if (bytes == "1.0") bytes[2] = '\0';
        PatchBytes(image, TrailerFieldOffset(image, TRAILER_VERSION_AT), bytes);
        EXPECT_EQ(0, LoadImageAsCatalogue(folder, image)) << version;
        ASSERT_EQ(1u, recordedMessages.size()) << version;
        EXPECT_EQ("Wrong EXE version!\n\nThis EXE is created with not compatible Pexolan-Installer version.\nExit.",
                  recordedMessages[0].text);
        EXPECT_EQ("Pexolan PlugIn Installer", recordedMessages[0].caption);
        EXPECT_EQ((unsigned)(MB_TASKMODAL | MB_ICONEXCLAMATION), recordedMessages[0].style);
    }
}

TEST(Catalogue, AnotherMagicStillLoads)
{
    ScratchFolder folder;
    std::string image = SmallImage();
    PatchBytes(image, TrailerFieldOffset(image, TRAILER_MAGIC_AT), "ABC");
    EXPECT_EQ(1, LoadImageAsCatalogue(folder, image));
    EXPECT_TRUE(recordedMessages.empty());
}

TEST(Catalogue, NamesOfZeroAndMaximumLength)
{
    ScratchFolder folder;
    std::string longName(259, 'n');
    std::string image = BuildPackageImage(StubImage(), "N", "V", {{1, "", "x"}, {1, longName, "y"}});
    ASSERT_EQ(1, LoadImageAsCatalogue(folder, image));
    EXPECT_EQ(0, entryRecords[0].nameLength);
    EXPECT_STREQ("", entryRecords[0].name);
    EXPECT_EQ(259, entryRecords[1].nameLength);
    EXPECT_EQ(longName, std::string(entryRecords[1].name));
    EXPECT_EQ('\0', entryRecords[1].name[259]);
}

TEST(Catalogue, TextAfterTheTerminatorIsNotPartOfTheName)
{
    ScratchFolder folder;
    std::string image = SmallImage();
    size_t headerOffset = (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]);
    PatchBytes(image, headerOffset + HEADER_NAME_AT, std::string("Name\0Hidden", 11));
    ASSERT_EQ(1, LoadImageAsCatalogue(folder, image));
    EXPECT_STREQ("Name", packageHeader.packageName);
}

TEST(Catalogue, NonPositiveSizesLoadWhereverTheyPoint)
{
    ScratchFolder folder;
    std::string image = SmallImage();
    size_t record = DirectoryRecordOffset(image, 1);
    PatchLe32(image, record + ENTRY_DATA_OFFSET_AT, -5); // outside the file
    PatchLe32(image, record + ENTRY_DATA_SIZE_AT, 0);
    ASSERT_EQ(1, LoadImageAsCatalogue(folder, image));
    EXPECT_EQ(0, entryRecords[1].dataSize);
}

// Every damaged package is refused with one message, before anything is taken from it.
struct DamageCase {
    const char *what;
    std::function<void(std::string &)> damage;
};

TEST(Catalogue, DamagedPackagesAreRefusedWithOneMessage)
{
    auto record = [](std::string &image, int index, size_t field, int32_t value) {
        PatchLe32(image, DirectoryRecordOffset(image, index) + field, value);
    };
    auto trailer = [](std::string &image, size_t field, int32_t value) {
        PatchLe32(image, TrailerFieldOffset(image, field), value);
    };
    const DamageCase cases[] = {
        {"negative entryCount", [&](std::string &i) { trailer(i, TRAILER_ENTRY_COUNT_AT, -1); }},
        {"entryCount the file cannot hold", [&](std::string &i) { trailer(i, TRAILER_ENTRY_COUNT_AT, 0x7fffffff); }},
        {"entryCount one too many", [&](std::string &i) { trailer(i, TRAILER_ENTRY_COUNT_AT, 3); }},
        {"header outside the file", [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, (int32_t)i.size()); }},
        {"negative header offset", [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, -220); }},
        {"header past the end by one", [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, (int32_t)i.size() - 219); }},
        {"directory outside the file", [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, (int32_t)i.size() + 100); }},
        {"negative directory offset", [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, -24); }},
        {"directory cut by the end of the file", [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, (int32_t)i.size() - 30); }},
        {"nameLength above 259", [&](std::string &i) { record(i, 0, ENTRY_NAME_LENGTH_AT, 260); }},
        {"negative nameLength", [&](std::string &i) { record(i, 0, ENTRY_NAME_LENGTH_AT, -1); }},
        {"huge nameLength", [&](std::string &i) { record(i, 1, ENTRY_NAME_LENGTH_AT, 0x7fffffff); }},
        {"entry bytes past the end", [&](std::string &i) { record(i, 0, ENTRY_DATA_OFFSET_AT, (int32_t)i.size() - 2); }},
        {"negative entry offset", [&](std::string &i) { record(i, 0, ENTRY_DATA_OFFSET_AT, -1); }},
        {"entry size past the end", [&](std::string &i) { record(i, 1, ENTRY_DATA_SIZE_AT, (int32_t)i.size()); }},
        {"offset and size wrapping around", [&](std::string &i) { record(i, 0, ENTRY_DATA_OFFSET_AT, 0x7ffffff0); record(i, 0, ENTRY_DATA_SIZE_AT, 0x7ffffff0); }},
        {"fileCount above entryCount", [&](std::string &i) {
             PatchLe32(i, (size_t)ReadLe32((const unsigned char *)&i[TrailerFieldOffset(i, TRAILER_HEADER_OFFSET_AT)]), 3); }},
        // Records that share bytes let a small file write many times its size; others install the package's own
        // bookkeeping as a file.
        {"two entries of the same bytes", [&](std::string &i) {
             record(i, 1, ENTRY_DATA_OFFSET_AT, (int32_t)EntryDataPosition(i, 0));
             record(i, 1, ENTRY_DATA_SIZE_AT, ReadLe32((const unsigned char *)&i[DirectoryRecordOffset(i, 0) + ENTRY_DATA_SIZE_AT])); }},
        {"an entry reaching one byte into the next", [&](std::string &i) {
             record(i, 0, ENTRY_DATA_SIZE_AT, (int32_t)(EntryDataPosition(i, 1) - EntryDataPosition(i, 0)) + 1); }},
        {"an entry inside the header", [&](std::string &i) {
             record(i, 0, ENTRY_DATA_OFFSET_AT, ReadLe32((const unsigned char *)&i[TrailerFieldOffset(i, TRAILER_HEADER_OFFSET_AT)]) + 4); }},
        {"an entry inside the directory", [&](std::string &i) {
             record(i, 1, ENTRY_DATA_OFFSET_AT, (int32_t)DirectoryRecordOffset(i, 0));
             record(i, 1, ENTRY_DATA_SIZE_AT, 8); }},
        {"an entry inside the trailer", [&](std::string &i) {
             record(i, 1, ENTRY_DATA_OFFSET_AT, (int32_t)TrailerFieldOffset(i, TRAILER_MAGIC_AT));
             record(i, 1, ENTRY_DATA_SIZE_AT, 2); }},
    };
    for (const DamageCase &c : cases) {
        ScratchFolder folder;
        std::string image = SmallImage();
        c.damage(image);
        EXPECT_EQ(0, LoadImageAsCatalogue(folder, image)) << c.what;
        ASSERT_EQ(1u, recordedMessages.size()) << c.what;
        EXPECT_EQ(kDamagedPackageMessage, recordedMessages[0].text) << c.what;
        EXPECT_EQ("Pexolan PlugIn Installer", recordedMessages[0].caption) << c.what;
        EXPECT_EQ((unsigned)(MB_TASKMODAL | MB_ICONEXCLAMATION), recordedMessages[0].style) << c.what;
        EXPECT_EQ(nullptr, entryRecords) << c.what;
    }
}

TEST(Catalogue, TruncatedDownloadsAreRefused)
{
    std::string image = SmallImage();
    // Cut inside the trailer, the directory, the entries and the header: each leaves a trailer that lies.
    const size_t cuts[] = {1, 5, 17, 19, 40, 60, image.size() - 4096 - 100};
    for (size_t cut : cuts) {
        ScratchFolder folder;
        EXPECT_EQ(0, LoadImageAsCatalogue(folder, image.substr(0, image.size() - cut))) << cut;
        EXPECT_LE(recordedMessages.size(), 1u) << cut;
        EXPECT_EQ(nullptr, entryRecords) << cut;
    }
}

TEST(Catalogue, UnreadableFileGivesZeroWithoutMessage)
{
    RecordMessageBoxes();
    EXPECT_EQ(0, LoadPackageCatalogueFrom(L"Z:\\no\\such\\folder\\setup.exe"));
    EXPECT_TRUE(recordedMessages.empty());
}
