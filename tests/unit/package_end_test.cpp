// Where the package of a signed setup file ends: before the certificate table that signing appended, less its padding.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <functional>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/portable/executable_header.h"
#include "src/portable/package_reader.h"
#include "tools/stub_check.h"

namespace {

const size_t kTableSize = 1000; // shorter than any real signature, which does not matter to the reader

std::vector<FixtureFile> Files()
{
    return {{5, "a.8bf", PatternBytes(300, 1)}, {1, "readme.txt", "read me"}};
}

std::string UnsignedPackage(uint16_t optionalMagic)
{
    return BuildPackageImage(ProgramHeaderStub(4096, optionalMagic), "Signed", "2.0", Files());
}

size_t OptionalHeaderOffset(const std::string &image)
{
    return (size_t)ReadLe32((const unsigned char *)&image[PE_HEADER_POINTER_OFFSET]) + PE_SIGNATURE_SIZE +
           PE_FILE_HEADER_SIZE;
}

void PatchLe16(std::string &image, size_t offset, uint16_t value)
{
    PatchBytes(image, offset, std::string{(char)(value & 0xFF), (char)(value >> 8)});
}

struct EndCase {
    std::string what;
    std::string image;
    long end;    // what PackageEnd must give
    int result;  // what the reader must make of the file
    bool namesTable; // the file header names a certificate table: the reader looks at it, the stub check refuses it
};

// The cases for one kind of optional header. change, when given, alters the unsigned package before it is
// signed; it gets the position the table will have.
std::vector<EndCase> Cases(uint16_t optionalMagic)
{
    const std::string kind = optionalMagic == PE32_OPTIONAL_MAGIC ? "PE32: " : "PE32+: ";
    std::vector<EndCase> cases;
    // Signs a package that change may first alter, knowing where the table will begin.
    auto signedCase = [&](const std::string &what, size_t padding, long endBeforeTable, int result,
                          const std::function<void(std::string &, size_t)> &change) {
        std::string image = UnsignedPackage(optionalMagic);
        size_t tableStart = image.size() + padding;
        if (change) change(image, tableStart);
        AppendCertificateTable(image, padding, kTableSize);
        cases.push_back({kind + what, image, (long)tableStart - endBeforeTable, result, true});
    };
    // Alters a signed package (padding 3) so that its table is no longer found: the end of the file is the end,
    // and the table's last bytes (zeros) read as a trailer without a mark or entries. A header that still names a
    // table, which then does not end the file, was damaged.
    auto brokenHeader = [&](const std::string &what, const std::function<void(std::string &)> &change,
                            bool namesTable = false) {
        std::string image = UnsignedPackage(optionalMagic);
        AppendCertificateTable(image, 3, kTableSize);
        change(image);
        cases.push_back({kind + what, image, (long)image.size(), namesTable ? PackageDamaged : PackageEmpty,
                         namesTable});
    };

    std::string plain = UnsignedPackage(optionalMagic);
    cases.push_back({kind + "unsigned: no table", plain, (long)plain.size(), PackageLoaded, false});
    for (size_t padding = 0; padding <= SIGNING_MAX_PADDING; padding++)
        signedCase("signed with " + std::to_string(padding) + " bytes of padding", padding, (long)padding,
                   PackageLoaded, nullptr);

    // A stub signed before the package was appended: its table lies before the package, which ends the file.
    std::string signedStub = ProgramHeaderStub(4096, optionalMagic);
    AppendCertificateTable(signedStub, 0, kTableSize);
    std::string afterTable = BuildPackageImage(signedStub, "Signed", "2.0", Files());
    cases.push_back({kind + "table before the package", afterTable, (long)afterTable.size(), PackageLoaded, true});

    std::string pastEnd = plain;
    PatchLe32(pastEnd, SecurityDirectoryOffset(pastEnd), (int32_t)pastEnd.size() - 8);
    PatchLe32(pastEnd, SecurityDirectoryOffset(pastEnd) + 4, 100);
    cases.push_back({kind + "table reaching past the end of the file", pastEnd, (long)pastEnd.size(), PackageLoaded, true});
    std::string farOutside = plain;
    PatchLe32(farOutside, SecurityDirectoryOffset(farOutside), 0x7FFFFFF0);
    PatchLe32(farOutside, SecurityDirectoryOffset(farOutside) + 4, 0x100);
    cases.push_back({kind + "table far outside the file", farOutside, (long)farOutside.size(), PackageLoaded, true});

    // Padding is zeros only: a non-zero byte ends the package, so the trailer is read from the wrong place. The file
    // names a table, so its end was damaged: it holds no package of another version.
    std::string dirty = plain;
    size_t dirtyTable = AppendCertificateTable(dirty, 4, kTableSize);
    dirty[dirtyTable - 3] = 1;
    cases.push_back({kind + "a non-zero byte in the padding", dirty, (long)dirtyTable - 2, PackageDamaged, true});
    // More zeros than signing ever adds: the eighth belongs to the package, whose version then ends in a zero.
    signedCase("eight zeros before the table", 8, (long)SIGNING_MAX_PADDING, PackageDamaged, nullptr);

    std::string nearlyAll = plain;
    PatchLe32(nearlyAll, SecurityDirectoryOffset(nearlyAll), 1);
    PatchLe32(nearlyAll, SecurityDirectoryOffset(nearlyAll) + 4, (int32_t)nearlyAll.size() - 1);
    cases.push_back({kind + "table from the second byte on", nearlyAll, 1, PackageEmpty, true});
    // In 32 bits the table's position and size add up to the file's size.
    brokenHeader("position and size that wrap around", [](std::string &image) {
        PatchLe32(image, SecurityDirectoryOffset(image), (int32_t)0xFFFFFF00u);
        PatchLe32(image, SecurityDirectoryOffset(image) + 4, (int32_t)image.size() + 0x100);
    }, true);

    brokenHeader("no MZ", [](std::string &image) { image[0] = 'X'; });
    brokenHeader("header pointer past the end", [](std::string &image) {
        PatchLe32(image, PE_HEADER_POINTER_OFFSET, 0x7FFFFFFF);
    });
    brokenHeader("header pointer beyond 2 GiB", [](std::string &image) {
        PatchLe32(image, PE_HEADER_POINTER_OFFSET, (int32_t)0xFFFFFFF0u);
    });
    brokenHeader("header pointer to the last two bytes", [](std::string &image) {
        PatchLe32(image, PE_HEADER_POINTER_OFFSET, (int32_t)image.size() - 2);
    });
    brokenHeader("no PE signature", [](std::string &image) {
        image[(size_t)ReadLe32((const unsigned char *)&image[PE_HEADER_POINTER_OFFSET]) + 3] = 1;
    });
    brokenHeader("unknown optional header kind", [](std::string &image) {
        PatchLe16(image, OptionalHeaderOffset(image), 0x107);
    });
    brokenHeader("optional header too short for the table's entry", [](std::string &image) {
        size_t entryEnd = SecurityDirectoryOffset(image) + PE_DIRECTORY_SIZE - OptionalHeaderOffset(image);
        PatchLe16(image, OptionalHeaderOffset(image) - PE_FILE_HEADER_SIZE + PE_OPTIONAL_HEADER_SIZE_FIELD,
                  (uint16_t)(entryEnd - 1));
    });
    brokenHeader("four data directories only", [optionalMagic](std::string &image) {
        size_t count = optionalMagic == PE32_OPTIONAL_MAGIC ? PE32_DIRECTORY_COUNT_OFFSET
                                                            : PE32_PLUS_DIRECTORY_COUNT_OFFSET;
        PatchLe32(image, OptionalHeaderOffset(image) + count, PE_SECURITY_DIRECTORY_INDEX);
    });

    // Every piece must end by the package end; the bytes after it belong to the table.
    const size_t kPadding = 5;
    auto packageEnd = [](size_t tableStart) { return (int32_t)(tableStart - kPadding); };
    signedCase("entry ending one byte into the padding", kPadding, (long)kPadding, PackageDamaged,
               [&](std::string &image, size_t tableStart) {
                   size_t record = DirectoryRecordOffset(image, 1);
                   int32_t offset = ReadLe32((const unsigned char *)&image[record + ENTRY_DATA_OFFSET_AT]);
                   PatchLe32(image, record + ENTRY_DATA_SIZE_AT, packageEnd(tableStart) + 1 - offset);
               });
    // Up to the package end, the entry's bytes would be the directory's and the trailer's own.
    signedCase("entry ending at the package end", kPadding, (long)kPadding, PackageDamaged,
               [&](std::string &image, size_t tableStart) {
                   size_t record = DirectoryRecordOffset(image, 1);
                   int32_t offset = ReadLe32((const unsigned char *)&image[record + ENTRY_DATA_OFFSET_AT]);
                   PatchLe32(image, record + ENTRY_DATA_SIZE_AT, packageEnd(tableStart) - offset);
               });
    signedCase("header in the table", kPadding, (long)kPadding, PackageDamaged,
               [](std::string &image, size_t tableStart) {
                   PatchLe32(image, TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT), (int32_t)tableStart);
               });
    signedCase("directory in the table", kPadding, (long)kPadding, PackageDamaged,
               [](std::string &image, size_t tableStart) {
                   PatchLe32(image, TrailerFieldOffset(image, TRAILER_DIRECTORY_OFFSET_AT), (int32_t)tableStart);
               });
    // The last record ends where the trailer begins, TRAILER_SIZE bytes before the package end: a name reaching on
    // takes the trailer's bytes for its own, and past the package end the table's.
    for (int beyond = 0; beyond <= 1; beyond++)
        signedCase(beyond ? "last name reaching one byte past the package end" : "last name ending at the package end",
                   kPadding, (long)kPadding, PackageDamaged,
                   [beyond](std::string &image, size_t) {
                       size_t record = DirectoryRecordOffset(image, 1);
                       int32_t length = ReadLe32((const unsigned char *)&image[record + ENTRY_NAME_LENGTH_AT]);
                       PatchLe32(image, record + ENTRY_NAME_LENGTH_AT, length + TRAILER_SIZE + beyond);
                   });
    return cases;
}

long PackageEndOf(const std::string &path)
{
    FILE *stream = fopen(path.c_str(), "rb");
    if (stream == NULL) return -2;
    long end = PackageEnd(stream);
    fclose(stream);
    return end;
}

}  // namespace

TEST(PackageEnd, SignedFilesEndBeforeTheirTableAndNoPieceReachesIntoIt)
{
    ScratchFolder folder;
    for (uint16_t optionalMagic : {(uint16_t)PE32_OPTIONAL_MAGIC, (uint16_t)PE32_PLUS_OPTIONAL_MAGIC}) {
        for (const EndCase &c : Cases(optionalMagic)) {
            std::string path = folder / "setup.exe";
            ASSERT_EQ(1, WriteWholeFile(path, c.image)) << c.what;
            EXPECT_EQ(c.end, PackageEndOf(path)) << c.what << " (file of " << c.image.size() << " bytes)";
            // The reader and the builder's stub check walk the header alike: both see the table, or neither.
            FILE *stream = fopen(path.c_str(), "rb");
            ASSERT_NE(nullptr, stream) << c.what;
            uint32_t tableStart = 0, tableSize = 0;
            bool is64Bit = false;
            EXPECT_EQ(c.namesTable, FindCertificateTable(stream, &tableStart, &tableSize) == 1) << c.what;
            EXPECT_EQ(c.namesTable, StubProblem(stream, &is64Bit).rfind("it is signed", 0) == 0) << c.what;
            fclose(stream);
            PackageHeader header;
            EntryRecord *records = NULL;
            int32_t count = 0;
            EXPECT_EQ(c.result, ReadPackageFile(path.c_str(), &header, &records, &count)) << c.what;
            if (records != NULL) {
                EXPECT_STREQ("Signed", header.packageName) << c.what;
                EXPECT_EQ(2, count) << c.what;
                EXPECT_EQ(300, records[0].dataSize) << c.what;
                free(records);
            }
        }
    }
}
