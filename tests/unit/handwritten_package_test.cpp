// Two small packages, one of them compressed, written out byte by byte: the reader must load exactly them, the
// writer must write exactly them, so a mistake that the two share cannot pass unseen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/ui/globals.h"
#include "src/win32/install_run.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_reader.h"
#include "tools/entry_deflate.h"
#include "tools/package_writer.h"

namespace {

// "123456789" is the customary check input of CRC-32: its CRC is 0xCBF43926 in every correct implementation.
const std::string kPluginBytes = "123456789";
const std::string kReadmeBytes = "Read me.\r\n";

std::string Zeros(size_t count)
{
    return std::string(count, '\0');
}

// Stub, header, two entries' bytes, directory, trailer: 332 bytes in all.
std::string HandWrittenPackage()
{
    std::string bytes;
    // The stub, positions 0..7: a program image of eight bytes (too short to name a certificate table).
    bytes += std::string("MZ\0\0\0\0\0\0", 8);
    // The header, positions 8..227.
    bytes += std::string("\x02\x00\x00\x00", 4);          // fileCount 2
    bytes += "Hand Made" + Zeros(128 - 9);                // packageName, zero-padded to 128 bytes
    bytes += "1.2" + Zeros(80 - 3);                       // packageVersion, zero-padded to 80 bytes,
    bytes += "CPAG";                                      // then the record of the package's code page: its tag
    bytes += std::string("\xE4\x04\x00\x00", 4);          // and code page 1252, ending the 88 bytes
    // The entries' bytes: entry 0 at 228 (9 bytes), entry 1 at 237 (10 bytes).
    bytes += kPluginBytes;
    bytes += kReadmeBytes;
    // The directory at 247. Record 0, 33 bytes:
    bytes += std::string("\x03\x00\x00\x00", 4);          // category 3: Plugins
    bytes += std::string("\xE4\x00\x00\x00", 4);          // dataOffset 228
    bytes += std::string("\x09\x00\x00\x00", 4);          // dataSize 9
    bytes += std::string("\x09\x00\x00\x00", 4);          // nameLength 9
    bytes += "check.dll";                                 // name, no terminator
    bytes += std::string("\x26\x39\xF4\xCB", 4);          // reserved0: CRC-32 0xCBF43926
    bytes += "CR32";                                      // reserved1: the tag that marks reserved0 as a CRC-32
    // Record 1 at 280, 34 bytes:
    bytes += std::string("\x01\x00\x00\x00", 4);          // category 1: the destination folder itself
    bytes += std::string("\xED\x00\x00\x00", 4);          // dataOffset 237
    bytes += std::string("\x0A\x00\x00\x00", 4);          // dataSize 10
    bytes += std::string("\x0A\x00\x00\x00", 4);          // nameLength 10
    bytes += "readme.txt";                                // name
    bytes += Zeros(4);                                    // reserved0: 0, no checksum
    bytes += Zeros(4);                                    // reserved1: 0
    // The trailer at 314, the last 18 bytes.
    bytes += std::string("\x08\x00\x00\x00", 4);          // headerOffset 8
    bytes += std::string("\xF7\x00\x00\x00", 4);          // directoryOffset 247
    bytes += std::string("\x02\x00\x00\x00", 4);          // entryCount 2
    bytes += "KDZ";                                       // magic
    bytes += "1.0";                                       // formatVersion
    return bytes;
}

// Deflated at zlib's best level, 28 bytes take 16: the stream below (a block of fixed codes).
const std::string kRepeatedBytes = "Read me. Read me. Read me.\r\n";
const std::string kRepeatedStream("\x0B\x4A\x4D\x4C\x51\xC8\x4D\xD5\x53\x08\x42\x67\xF0\x72\x01\x00", 16);

// As pxpack --compress writes it: the text deflated, "123456789" stored (deflated, it would take 15 bytes), and the
// fill that ends the file on an 8-byte boundary after the entries. 344 bytes in all.
std::string HandWrittenCompressedPackage()
{
    std::string bytes;
    bytes += std::string("MZ\0\0\0\0\0\0", 8);          // the stub, positions 0..7
    bytes += std::string("\x02\x00\x00\x00", 4);          // the header at 8: fileCount 2
    bytes += "Hand Made" + Zeros(128 - 9);                // packageName
    bytes += "1.2" + Zeros(80 - 3) + "CPAG";              // packageVersion and the code page record's tag,
    bytes += std::string("\xE4\x04\x00\x00", 4);          // code page 1252
    // Entry 0 at 228, 20 bytes: the size it inflates to, then the stream.
    bytes += std::string("\x1C\x00\x00\x00", 4);          // 28 bytes once inflated
    bytes += kRepeatedStream;
    bytes += kPluginBytes;                                // entry 1 at 248, 9 bytes as they are
    bytes += Zeros(2);                                    // fill at 257: 344 is a multiple of 8
    // The directory at 259. Record 0, 34 bytes:
    bytes += std::string("\x01\x00\x00\x00", 4);          // category 1: the destination folder itself
    bytes += std::string("\xE4\x00\x00\x00", 4);          // dataOffset 228
    bytes += std::string("\x14\x00\x00\x00", 4);          // dataSize 20, as stored
    bytes += std::string("\x0A\x00\x00\x00", 4);          // nameLength 10
    bytes += "readme.txt";
    bytes += std::string("\x81\xB9\x71\xAF", 4);          // reserved0: CRC-32 0xAF71B981 of the inflated bytes
    bytes += "DF32";                                      // reserved1: the tag of a deflated entry
    // Record 1 at 293, 33 bytes:
    bytes += std::string("\x03\x00\x00\x00", 4);          // category 3: Plugins
    bytes += std::string("\xF8\x00\x00\x00", 4);          // dataOffset 248
    bytes += std::string("\x09\x00\x00\x00", 4);          // dataSize 9
    bytes += std::string("\x09\x00\x00\x00", 4);          // nameLength 9
    bytes += "check.dll";
    bytes += std::string("\x26\x39\xF4\xCB", 4);          // reserved0: CRC-32 0xCBF43926
    bytes += "CR32";                                      // reserved1: the tag of a stored entry's CRC-32
    // The trailer at 326, the last 18 bytes.
    bytes += std::string("\x08\x00\x00\x00", 4);          // headerOffset 8
    bytes += std::string("\x03\x01\x00\x00", 4);          // directoryOffset 259
    bytes += std::string("\x02\x00\x00\x00", 4);          // entryCount 2
    bytes += "KDZ";
    bytes += "1.0";
    return bytes;
}

}  // namespace

TEST(HandWrittenPackage, ReaderLoadsExactlyItsFields)
{
    const std::string package = HandWrittenPackage();
    ASSERT_EQ(332u, package.size());
    ScratchFolder folder;
    ASSERT_EQ(1, WriteWholeFile(folder / "setup.exe", package));
    PackageHeader header;
    EntryRecord *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(PackageLoaded, ReadPackageFile((folder / "setup.exe").c_str(), &header, &records, &count));
    EXPECT_EQ(2, header.fileCount);
    EXPECT_STREQ("Hand Made", header.packageName);
    EXPECT_STREQ("1.2", header.packageVersion);
    EXPECT_EQ(1252u, RecordedCodePage(&header));
    ASSERT_EQ(2, count);
    const struct {
        int32_t category, dataOffset, dataSize, nameLength;
        const char *name;
        uint32_t reserved0, reserved1;
    } expected[] = {
        {3, 228, 9, 9, "check.dll", 0xCBF43926u, 0x32335243u},
        {1, 237, 10, 10, "readme.txt", 0, 0},
    };
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(expected[i].category, records[i].category) << i;
        EXPECT_EQ(expected[i].dataOffset, records[i].dataOffset) << i;
        EXPECT_EQ(expected[i].dataSize, records[i].dataSize) << i;
        EXPECT_EQ(expected[i].nameLength, records[i].nameLength) << i;
        EXPECT_STREQ(expected[i].name, records[i].name) << i;
        EXPECT_EQ(expected[i].reserved0, (uint32_t)records[i].reserved0) << i;
        EXPECT_EQ(expected[i].reserved1, (uint32_t)records[i].reserved1) << i;
    }
    free(records);
}

TEST(HandWrittenPackage, InstallerInstallsItWithItsChecksumVerified)
{
    ScratchFolder folder;
    ScratchFolder destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(folder, HandWrittenPackage()));
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ((std::vector<std::string>{"Plugins\\", "Plugins\\check.dll", "readme.txt"}), ListTree(destination.path()));
    EXPECT_TRUE(HoldsBytes(destination / "Plugins\\check.dll", kPluginBytes));
    EXPECT_TRUE(HoldsBytes(destination / "readme.txt", kReadmeBytes));
}

TEST(HandWrittenPackage, WriterProducesExactlyTheseBytes)
{
    EXPECT_EQ(0xCBF43926u, EntryCrc32(0, (const unsigned char *)kPluginBytes.data(), kPluginBytes.size()));
    std::vector<WriterEntry> entries = {{3, "check.dll", (int64_t)kPluginBytes.size()},
                                        {1, "readme.txt", (int64_t)kReadmeBytes.size()}};
    entries[0].kind = EntryKindStoredChecked;
    entries[0].checksum = EntryCrc32(0, (const unsigned char *)kPluginBytes.data(), kPluginBytes.size());
    const std::string stub("MZ\0\0\0\0\0\0", 8);
    PackagePlan plan;
    std::string error;
    ASSERT_EQ(1, PlanPackage((int64_t)stub.size(), "Hand Made", "1.2", entries, &plan, &error, true, 1, FillBeforeHeader,
                             1252))
        << error;
    std::string written =
        stub + Zeros((size_t)plan.fillSize) + plan.header + kPluginBytes + kReadmeBytes + plan.directory + plan.trailer;
    EXPECT_EQ((int64_t)written.size(), plan.totalSize);
    const std::string expected = HandWrittenPackage();
    ASSERT_EQ(expected.size(), written.size());
    for (size_t i = 0; i < expected.size(); i++) ASSERT_EQ(expected[i], written[i]) << "first difference at " << i;
}

TEST(HandWrittenCompressedPackage, ReaderLoadsItAndTheInstallerInflatesIt)
{
    const std::string package = HandWrittenCompressedPackage();
    ASSERT_EQ(344u, package.size());
    ScratchFolder folder, destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(folder, package));
    ASSERT_EQ(2, entryRecordCount);
    EXPECT_EQ(1252u, RecordedCodePage(&packageHeader));
    EXPECT_EQ(228, entryRecords[0].dataOffset);
    EXPECT_EQ(20, entryRecords[0].dataSize);
    EXPECT_EQ(0xAF71B981u, (uint32_t)entryRecords[0].reserved0);
    EXPECT_EQ(0x32334644u, (uint32_t)entryRecords[0].reserved1);
    EXPECT_TRUE(EntryKindOf(&entryRecords[0])->coding == EntryCodingDeflate);
    EXPECT_FALSE(EntryKindOf(&entryRecords[1])->coding == EntryCodingDeflate);
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ((std::vector<std::string>{"Plugins\\", "Plugins\\check.dll", "readme.txt"}), ListTree(destination.path()));
    EXPECT_TRUE(HoldsBytes(destination / "readme.txt", kRepeatedBytes));
    EXPECT_TRUE(HoldsBytes(destination / "Plugins\\check.dll", kPluginBytes));
}

TEST(HandWrittenCompressedPackage, WriterProducesExactlyTheseBytes)
{
    EXPECT_EQ(std::string("\x1C\x00\x00\x00", 4) + kRepeatedStream, DeflatedEntry(kRepeatedBytes));
    const std::string written =
        BuildPackageImage(std::string("MZ\0\0\0\0\0\0", 8), "Hand Made", "1.2",
                          {{1, "readme.txt", kRepeatedBytes}, {3, "check.dll", kPluginBytes}}, nullptr,
                          AsCompressedBuild, SIGNING_ALIGNMENT, 1252);
    const std::string expected = HandWrittenCompressedPackage();
    ASSERT_EQ(expected.size(), written.size());
    for (size_t i = 0; i < expected.size(); i++) ASSERT_EQ(expected[i], written[i]) << "first difference at " << i;
}
