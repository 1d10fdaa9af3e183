// Catalogue loading: the worked-example shape, the count and version checks, and every kind of damaged or cut package.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include "fixtures.h"
#include "hostile_package.h"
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

// Three entries, the last one's name and the package's name ending in "1.0" (hostile_package.h).
std::string HostileImage()
{
    return HostileBaseImage(StubImage());
}

// Loads the image and expects the refusal: the one message of that refusal, and nothing loaded.
void ExpectLoadRefused(const std::string &what, const std::string &image, Refusal expected)
{
    ScratchFolder folder;
    EXPECT_EQ(0, LoadImageAsCatalogue(folder, image)) << what;
    EXPECT_EQ(nullptr, entryRecords) << what;
    ASSERT_EQ(1u, recordedMessages.size()) << what;
    EXPECT_EQ(expected == WrongVersion ? kWrongVersionMessage : kDamagedPackageMessage, recordedMessages[0].text)
        << what;
    EXPECT_EQ("Pexolan PlugIn Installer", recordedMessages[0].caption) << what;
    EXPECT_EQ((unsigned)(MB_TASKMODAL | MB_ICONEXCLAMATION), recordedMessages[0].style) << what;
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

// Only the mark makes a tail another version's; without it, or of this version with no entry, the file holds no
// package end: the installer alone, or a download cut short. Both are mended by obtaining the file again.
TEST(Catalogue, TailsWithoutAPackageSayTheFileIsDamaged)
{
    const struct {
        const char *what;
        std::function<void(std::string &)> change;
        Refusal expected;
    } cases[] = {
        {"entry count 0", [](std::string &i) { PatchLe32(i, TrailerFieldOffset(i, TRAILER_ENTRY_COUNT_AT), 0); },
         Damaged},
        {"entry count 0, another version", [](std::string &i) {
             PatchLe32(i, TrailerFieldOffset(i, TRAILER_ENTRY_COUNT_AT), 0);
             PatchBytes(i, TrailerFieldOffset(i, TRAILER_VERSION_AT), "2.0"); }, WrongVersion},
        {"no mark, another version", [](std::string &i) {
             PatchBytes(i, TrailerFieldOffset(i, TRAILER_MAGIC_AT), "ABC");
             PatchBytes(i, TrailerFieldOffset(i, TRAILER_VERSION_AT), "2.0"); }, Damaged},
        {"no mark, entry count 0, zeros", [](std::string &i) {
             PatchBytes(i, TrailerFieldOffset(i, TRAILER_ENTRY_COUNT_AT), std::string(10, '\0')); }, Damaged},
        {"only zeros", [](std::string &i) { i = std::string(4096, '\0'); }, Damaged},
        {"shorter than a trailer", [](std::string &i) { i = "MZ"; }, Damaged},
        {"the stub alone", [](std::string &i) { i = StubImage(); }, Damaged},
    };
    for (const auto &c : cases) {
        std::string image = SmallImage();
        c.change(image);
        ASSERT_EQ(c.expected, TailRefusal(image.size() >= TRAILER_SIZE ? image : std::string(TRAILER_SIZE, '\0')))
            << c.what << ": the fixture no longer gives this tail";
        ExpectLoadRefused(c.what, image, c.expected);
    }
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
    std::string (*base)() = SmallImage;
};

TEST(Catalogue, DamagedPackagesAreRefusedWithOneMessage)
{
    auto record = [](std::string &image, int index, size_t field, int32_t value) {
        PatchLe32(image, DirectoryRecordOffset(image, index) + field, value);
    };
    auto trailer = [](std::string &image, TrailerField field, int32_t value) {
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
        // The same kinds of damage at the limits of each field, on the three-entry package.
        {"entryCount most negative", [&](std::string &i) { trailer(i, TRAILER_ENTRY_COUNT_AT, INT32_MIN); }, HostileImage},
        // The extra record is read from the trailer, whose name length is "KDZ1".
        {"entryCount one past the records", [&](std::string &i) { trailer(i, TRAILER_ENTRY_COUNT_AT, 4); }, HostileImage},
        {"header offset -1", [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, -1); }, HostileImage},
        {"header offset most negative", [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, INT32_MIN); }, HostileImage},
        {"header at the end of the file", [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, (int32_t)i.size()); }, HostileImage},
        {"header running one byte past the end",
         [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, (int32_t)i.size() - HEADER_SIZE + 1); }, HostileImage},
        {"header offset wrapping", [&](std::string &i) { trailer(i, TRAILER_HEADER_OFFSET_AT, INT32_MAX - HEADER_SIZE / 2); }, HostileImage},
        {"directory offset -1", [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, -1); }, HostileImage},
        {"directory offset most negative", [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, INT32_MIN); }, HostileImage},
        {"directory at the end of the file", [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, (int32_t)i.size()); }, HostileImage},
        {"directory records running past the end",
         [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, (int32_t)i.size() - 3 * DIRECTORY_ENTRY_FIXED_SIZE + 1); }, HostileImage},
        {"directory offset wrapping", [&](std::string &i) { trailer(i, TRAILER_DIRECTORY_OFFSET_AT, INT32_MAX - 8); }, HostileImage},
        {"fileCount one more than entryCount", [](std::string &i) { PatchLe32(i, (size_t)HeaderOffset(i), 4); }, HostileImage},
        {"fileCount 0x7fffffff", [](std::string &i) { PatchLe32(i, (size_t)HeaderOffset(i), INT32_MAX); }, HostileImage},
        {"nameLength 260 of a middle record", [&](std::string &i) { record(i, 1, ENTRY_NAME_LENGTH_AT, 260); }, HostileImage},
        {"nameLength -1 of a middle record", [&](std::string &i) { record(i, 1, ENTRY_NAME_LENGTH_AT, -1); }, HostileImage},
        {"nameLength most negative", [&](std::string &i) { record(i, 1, ENTRY_NAME_LENGTH_AT, INT32_MIN); }, HostileImage},
        // Within the limit, but the name would run past the end of the file.
        {"last nameLength 259", [&](std::string &i) { record(i, 2, ENTRY_NAME_LENGTH_AT, MAX_NAME_LENGTH); }, HostileImage},
        // One byte over the limit with every byte there and the rest of the directory in order: refused for the
        // length alone, not for a short read that a looser check would also run into.
        {"nameLength 260 with its bytes present",
         [&](std::string &i) {
             i = BuildPackageImage(StubImage(), "Long name", "1",
                                   {{1, "a.txt", "alpha"}, {1, std::string(MAX_NAME_LENGTH, 'n'), "beta"}});
             i.insert(DirectoryRecordOffset(i, 1) + ENTRY_NAME_AT + MAX_NAME_LENGTH, "n");
             record(i, 1, ENTRY_NAME_LENGTH_AT, MAX_NAME_LENGTH + 1);
         }},
        {"dataOffset most negative", [&](std::string &i) { record(i, 0, ENTRY_DATA_OFFSET_AT, INT32_MIN); }, HostileImage},
        {"dataOffset at the end of the file", [&](std::string &i) { record(i, 0, ENTRY_DATA_OFFSET_AT, (int32_t)i.size()); }, HostileImage},
        {"entry running one byte past the end",
         [&](std::string &i) { record(i, 0, ENTRY_DATA_OFFSET_AT, (int32_t)i.size() - 4); }, HostileImage},
        {"entry offset near the top and a size that wraps", [&](std::string &i) {
             record(i, 1, ENTRY_DATA_OFFSET_AT, INT32_MAX - 0xFF);
             record(i, 1, ENTRY_DATA_SIZE_AT, 0x200); }, HostileImage},
        {"dataSize 0x7fffffff", [&](std::string &i) { record(i, 1, ENTRY_DATA_SIZE_AT, INT32_MAX); }, HostileImage},
        {"dataSize one more than the file", [&](std::string &i) {
             record(i, 1, ENTRY_DATA_OFFSET_AT, 0);
             record(i, 1, ENTRY_DATA_SIZE_AT, (int32_t)i.size() + 1); }, HostileImage},
        {"an entry that is the whole trailer", [&](std::string &i) {
             record(i, 0, ENTRY_DATA_OFFSET_AT, (int32_t)i.size() - TRAILER_SIZE);
             record(i, 0, ENTRY_DATA_SIZE_AT, TRAILER_SIZE); }, HostileImage},
        {"two entries of one stream, sizes apart", [&](std::string &i) {
             record(i, 1, ENTRY_DATA_OFFSET_AT, (int32_t)EntryDataPosition(i, 0)); }, HostileImage},
    };
    for (const DamageCase &c : cases) {
        std::string image = c.base();
        c.damage(image);
        ExpectLoadRefused(c.what, image, Damaged);
    }
}

// A cut file's last 18 bytes are whatever came before the cut: without the mark before them they are no trailer of
// another version, so every cut, whatever its tail holds, says that the file is damaged. (A cut right after the stub
// leaves the stub's own tail: HostileSetup.CutAndDamagedFilesEndBeforeTheDialog cuts the real installer.)
TEST(Catalogue, CutDownloadsAreRefusedAsDamaged)
{
    const struct {
        const char *what;
        std::function<size_t(const std::string &)> keep;  // bytes kept of the image
        Refusal expected;
    } cuts[] = {
        // The trailer slides: its version field then holds "Z1.", then "\0\0K"; the count field holds bytes of
        // the directory offset, so it is never 0.
        {"trailer cut by 1 byte", [](const std::string &i) { return i.size() - 1; }, Damaged},
        {"trailer cut by 5 bytes", [](const std::string &i) { return i.size() - 5; }, Damaged},
        // The mark ends the file: it stands where a version would.
        {"trailer cut by 3 bytes", [](const std::string &i) { return i.size() - 3; }, Damaged},
        // One trailer byte left: the count holds the name's last character, the version two zero bytes.
        {"trailer cut by 17 bytes", [](const std::string &i) { return i.size() - 17; }, Damaged},
        {"trailer missing", DirectoryEnd, Damaged},
        // The tail ends in the last name's "1.0" and its count is name text: a trailer of this version by its last
        // bytes, with positions the file cannot hold.
        {"directory cut after the last name", [](const std::string &i) { return DirectoryEnd(i) - 8; }, Damaged},
        {"directory cut inside the last name", [](const std::string &i) { return DirectoryEnd(i) - 10; }, Damaged},
        // Zero bytes: a count of 0.
        {"directory missing", [](const std::string &i) { return LastEntryStart(i) + 72; }, Damaged},
        {"last entry cut inside its text", [](const std::string &i) { return LastEntryStart(i) + 30; }, Damaged},
        {"last entry cut inside its zero bytes", [](const std::string &i) { return LastEntryStart(i) + 60; }, Damaged},
        {"header cut after a package name ending in 1.0",
         [](const std::string &i) { return (size_t)HeaderOffset(i) + 4 + strlen(kHostilePackageName); }, Damaged},
        {"header cut inside the version's zero bytes",
         [](const std::string &i) { return (size_t)HeaderOffset(i) + 4 + PACKAGE_NAME_SIZE + 40; }, Damaged},
        {"cut 8 bytes into the package", [](const std::string &i) { return (size_t)HeaderOffset(i) + 8; }, Damaged},
    };
    const std::string base = HostileImage();
    for (const auto &cut : cuts) {
        std::string image = base.substr(0, cut.keep(base));
        ASSERT_EQ(cut.expected, TailRefusal(image)) << cut.what << ": the fixture no longer gives this tail";
        ExpectLoadRefused(cut.what, image, cut.expected);
    }
}

// A download that stopped early, by how much of it is missing: a plug-in laid out as compiled code and then zero
// bytes (a program's padding) leaves, when cut inside its zeros, a tail that counts no entry.
TEST(Catalogue, DownloadsCutByAnyLengthSayTheFileIsDamaged)
{
    const size_t kMiB = 1 << 20;
    std::string plugin = PatternBytes(kMiB / 2, 7) + std::string(2 * kMiB, '\0') + PatternBytes(kMiB / 2, 8);
    const std::string image = BuildPackageImage(StubImage(), "Cut", "1",
                                                {{1, "readme.txt", "read me"}, {3, "big.8bf", plugin}, {2, "c.hlp", "help"}});
    const size_t pluginStart = (size_t)ReadLe32((const unsigned char *)&image[DirectoryRecordOffset(image, 1) +
                                                                               ENTRY_DATA_OFFSET_AT]);
    const size_t packageStart = (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]);
    const struct {
        const char *what;
        size_t missing;  // bytes cut off the end
    } cuts[] = {
        {"8 bytes", 8},
        {"the trailer", TRAILER_SIZE},
        {"into the directory", TRAILER_SIZE + 30},
        {"into the last entry", image.size() - DirectoryRecordOffset(image, 0) + 2},
        {"into the plug-in's last code", image.size() - pluginStart - 2 * kMiB - kMiB / 4},
        {"1 MiB, into the plug-in's zeros", kMiB},
        {"into the plug-in's first code", image.size() - pluginStart - kMiB / 4},
        {"all of the package but 8 bytes", image.size() - packageStart - 8},
        {"all of the package", image.size() - packageStart},
    };
    for (const auto &cut : cuts) {
        ASSERT_LT(cut.missing, image.size()) << cut.what;
        ExpectLoadRefused(cut.what, image.substr(0, image.size() - cut.missing), Damaged);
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
        ASSERT_EQ(1u, recordedMessages.size()) << cut;
        EXPECT_EQ(kDamagedPackageMessage, recordedMessages[0].text) << cut;
        EXPECT_EQ(nullptr, entryRecords) << cut;
    }
}

TEST(Catalogue, UnreadableFileSaysSo)
{
    RecordMessageBoxes();
    EXPECT_EQ(0, LoadPackageCatalogueFrom(L"Z:\\no\\such\\folder\\setup.exe"));
    ASSERT_EQ(1u, recordedMessages.size());
    EXPECT_EQ(kUnreadableSetupMessage, recordedMessages[0].text);
    EXPECT_EQ((unsigned)(MB_TASKMODAL | MB_ICONEXCLAMATION), recordedMessages[0].style);
}
