// Package layout writer shared by the builder and the tests.
#include "package_writer.h"

#include <string.h>
#include <stdexcept>
#include "../src/portable/entry_stream.h"
#include "../src/portable/package_format.h"
#include "entry_deflate.h"
#include "entry_lzma.h"

const char kSetupTooLarge[] =
    "the setup file would reach 2 GiB: its package's positions are signed 32-bit numbers, so every byte must lie "
    "below 2,147,483,647";

int PlanPackage(int64_t stubSize, const std::string &name, const std::string &version,
                const std::vector<WriterEntry> &entries, PackagePlan *plan, std::string *error, bool checkNames,
                int32_t endAlignment, FillPlace fillPlace)
{
    const int64_t kLimit = MAX_SETUP_SIZE;
    if (name.size() > PACKAGE_NAME_SIZE - 1 || name.find('\0') != std::string::npos) {
        *error = "package name '" + name + "' is longer than 127 bytes";
        return 0;
    }
    if (version.size() > PACKAGE_VERSION_SIZE - 1 || version.find('\0') != std::string::npos) {
        *error = "package version '" + version + "' is longer than 87 bytes";
        return 0;
    }
    if (entries.empty()) {
        *error = "no files to package";
        return 0;
    }
    for (const WriterEntry &entry : entries) {
        if (entry.name.size() > MAX_NAME_LENGTH) {
            *error = "install name '" + entry.name + "' is longer than 259 bytes";
            return 0;
        }
        if (checkNames && (entry.name.empty() || entry.name.find('\0') != std::string::npos)) {
            *error = "install name '" + entry.name + "' is empty or holds a zero byte";
            return 0;
        }
        if (entry.size < 0 || entry.size > kLimit) {
            *error = "file for '" + entry.name + "' is too large";
            return 0;
        }
    }

    if (stubSize < 0 || stubSize > kLimit) {
        *error = "stub is too large";
        return 0;
    }
    if (endAlignment < 1) {
        *error = "the alignment must be at least 1";
        return 0;
    }
    // Readers find every piece by its absolute position, so the fill is never read wherever it goes.
    int64_t packageSize = HEADER_SIZE + TRAILER_SIZE;
    for (const WriterEntry &entry : entries)
        packageSize += entry.size + DIRECTORY_ENTRY_FIXED_SIZE + (int64_t)entry.name.size();
    plan->fillSize = (endAlignment - (stubSize + packageSize) % endAlignment) % endAlignment;
    int64_t fillBeforeHeader = fillPlace == FillBeforeHeader ? plan->fillSize : 0;
    int64_t position = stubSize + fillBeforeHeader;
    if (position > kLimit) {
        *error = kSetupTooLarge;
        return 0;
    }
    plan->headerOffset = (int32_t)position;
    position += HEADER_SIZE;
    plan->dataOffsets.clear();
    plan->directory.clear();
    for (const WriterEntry &entry : entries) {
        if (position + entry.size > kLimit) break;
        plan->dataOffsets.push_back((int32_t)position);
        position += entry.size;
    }
    position += plan->fillSize - fillBeforeHeader;
    int64_t directorySize = 0;
    for (const WriterEntry &entry : entries) directorySize += DIRECTORY_ENTRY_FIXED_SIZE + (int64_t)entry.name.size();
    if (plan->dataOffsets.size() != entries.size() || position + directorySize + TRAILER_SIZE > kLimit) {
        *error = kSetupTooLarge;
        return 0;
    }
    plan->directoryOffset = (int32_t)position;

    plan->header.assign(HEADER_SIZE, '\0');
    WriteLe32((unsigned char *)&plan->header[HEADER_FILE_COUNT_AT], (int32_t)entries.size());
    memcpy(&plan->header[HEADER_NAME_AT], name.data(), name.size());
    memcpy(&plan->header[HEADER_VERSION_AT], version.data(), version.size());

    plan->directory = EncodeDirectory(entries, plan->dataOffsets);

    plan->trailer.assign(TRAILER_SIZE, '\0');
    unsigned char *trailer = (unsigned char *)&plan->trailer[0];
    WriteLe32(trailer + TRAILER_HEADER_OFFSET_AT, plan->headerOffset);
    WriteLe32(trailer + TRAILER_DIRECTORY_OFFSET_AT, plan->directoryOffset);
    WriteLe32(trailer + TRAILER_ENTRY_COUNT_AT, (int32_t)entries.size());
    memcpy(trailer + TRAILER_MAGIC_AT, kPackageMagic, MAGIC_SIZE);
    memcpy(trailer + TRAILER_VERSION_AT, kFormatVersion, FORMAT_VERSION_SIZE);
    plan->totalSize = position + directorySize + TRAILER_SIZE;
    return 1;
}

std::string EncodeDirectory(const std::vector<WriterEntry> &entries, const std::vector<int32_t> &dataOffsets)
{
    std::string directory;
    for (size_t i = 0; i < entries.size() && i < dataOffsets.size(); i++) {
        const WriterEntry &entry = entries[i];
        std::string record(DIRECTORY_ENTRY_FIXED_SIZE + entry.name.size(), '\0');
        unsigned char *fields = (unsigned char *)&record[0];
        unsigned char *afterName = fields + entry.name.size();
        WriteLe32(fields + ENTRY_CATEGORY_AT, entry.category);
        WriteLe32(fields + ENTRY_DATA_OFFSET_AT, dataOffsets[i]);
        WriteLe32(fields + ENTRY_DATA_SIZE_AT, (int32_t)entry.size);
        WriteLe32(fields + ENTRY_NAME_LENGTH_AT, (int32_t)entry.name.size());
        memcpy(fields + ENTRY_NAME_AT, entry.name.data(), entry.name.size());
        bool checked = entry.checksummed || entry.deflated || entry.lzma;
        int32_t tag = entry.deflated                     ? ENTRY_CHECKSUM_TAG_DEFLATED_CRC32
                      : entry.lzma && entry.x86Filtered ? ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32
                      : entry.lzma                      ? ENTRY_CHECKSUM_TAG_LZMA_CRC32
                      : checked                         ? ENTRY_CHECKSUM_TAG_CRC32
                                                        : 0;
        WriteLe32(afterName + ENTRY_RESERVED0_AFTER_NAME_AT, checked ? (int32_t)entry.checksum : 0);
        WriteLe32(afterName + ENTRY_RESERVED1_AFTER_NAME_AT, tag);
        directory += record;
    }
    return directory;
}

std::string BuildPackageImage(const std::string &stub, const std::string &name, const std::string &version,
                              const std::vector<FixtureFile> &files, std::string *error, FixtureChecksums checksums,
                              int32_t endAlignment)
{
    std::vector<WriterEntry> entries;
    std::vector<std::string> stored;
    bool filterAll = checksums == WithX86FilteredEntries;
    bool lzma = checksums == WithLzmaEntries || checksums == AsLzmaBuild || filterAll;
    bool everyFile = checksums == WithDeflatedEntries || checksums == WithLzmaEntries || filterAll;
    bool asBuild = checksums == AsCompressedBuild || checksums == AsLzmaBuild;
    for (const FixtureFile &file : files) {
        bool x86Filtered = filterAll;
        std::string compressed = !everyFile && !asBuild ? std::string()
                                 : filterAll            ? LzmaEntry(file.data, true, true)
                                 : asBuild && lzma      ? SmallerLzmaEntry(file.data, &x86Filtered)
                                 : lzma                 ? LzmaEntry(file.data)
                                                        : DeflatedEntry(file.data);
        bool storeCompressed = everyFile || (asBuild && !compressed.empty() &&
                                             DeflatingSaves((int64_t)compressed.size(), (int64_t)file.data.size()));
        stored.push_back(storeCompressed ? compressed : file.data);
        WriterEntry entry = {file.category, file.name, (int64_t)stored.back().size()};
        if (checksums != WithoutChecksums) {
            entry.checksummed = true;
            entry.deflated = storeCompressed && !lzma;
            entry.lzma = storeCompressed && lzma;
            entry.x86Filtered = entry.lzma && x86Filtered;
            entry.checksum = EntryCrc32(0, (const unsigned char *)file.data.data(), file.data.size());
        }
        entries.push_back(entry);
    }
    PackagePlan plan;
    std::string reason;
    if (!PlanPackage((int64_t)stub.size(), name, version, entries, &plan, &reason, false, endAlignment,
                     asBuild ? FillAfterEntries : FillBeforeHeader)) {
        if (error) *error = reason;
        return std::string();
    }
    std::string image = stub + std::string((size_t)plan.headerOffset - stub.size(), '\0') + plan.header;
    for (const std::string &bytes : stored) image += bytes;
    image += std::string((size_t)plan.directoryOffset - image.size(), '\0');
    image += plan.directory;
    image += plan.trailer;
    return image;
}

void PatchLe32(std::string &image, size_t offset, int32_t value)
{
    unsigned char raw[4];
    WriteLe32(raw, value);
    image.replace(offset, 4, (const char *)raw, 4);
}

void PatchBytes(std::string &image, size_t offset, const std::string &bytes)
{
    image.replace(offset, bytes.size(), bytes);
}

size_t TrailerFieldOffset(const std::string &image, size_t field)
{
    // A field number in place of a field offset (1 for the directory offset) would patch the wrong bytes and
    // still make some damaged package, so it is refused rather than taken.
    if (field != TRAILER_HEADER_OFFSET_AT && field != TRAILER_DIRECTORY_OFFSET_AT && field != TRAILER_ENTRY_COUNT_AT &&
        field != TRAILER_MAGIC_AT && field != TRAILER_VERSION_AT)
        throw std::invalid_argument("not the offset of a trailer field: " + std::to_string(field));
    return image.size() - TRAILER_SIZE + field;
}

size_t DirectoryRecordOffset(const std::string &image, int recordIndex)
{
    size_t position =
        (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_DIRECTORY_OFFSET_AT)]);
    for (int i = 0; i < recordIndex; i++)
        position += DIRECTORY_ENTRY_FIXED_SIZE +
                    (size_t)ReadLe32((const unsigned char *)&image[position + ENTRY_NAME_LENGTH_AT]);
    return position;
}

// The file header is placed well inside the smallest stub of this kind.
static const size_t kFixturePeHeader = 0x80;
static const size_t kFixtureStubMinimum = 512;

static void PatchLe16(std::string &image, size_t offset, uint16_t value)
{
    image[offset] = (char)(value & 0xFF);
    image[offset + 1] = (char)(value >> 8);
}

static size_t DirectoriesOffset(uint16_t optionalMagic)
{
    return optionalMagic == PE32_OPTIONAL_MAGIC ? PE32_DIRECTORIES_OFFSET : PE32_PLUS_DIRECTORIES_OFFSET;
}

std::string ProgramHeaderStub(size_t size, uint16_t optionalMagic)
{
    const size_t kDirectoryCount = 16; // as linkers write them
    std::string stub(size < kFixtureStubMinimum ? kFixtureStubMinimum : size, '\0');
    PatchBytes(stub, 0, std::string(kDosSignature, PE_DOS_SIGNATURE_SIZE));
    PatchLe32(stub, PE_HEADER_POINTER_OFFSET, (int32_t)kFixturePeHeader);
    PatchBytes(stub, kFixturePeHeader, std::string(kPeSignature, PE_SIGNATURE_SIZE));
    size_t fileHeader = kFixturePeHeader + PE_SIGNATURE_SIZE;
    size_t optional = fileHeader + PE_FILE_HEADER_SIZE;
    size_t directories = DirectoriesOffset(optionalMagic);
    PatchLe16(stub, fileHeader + PE_OPTIONAL_HEADER_SIZE_FIELD,
              (uint16_t)(directories + kDirectoryCount * PE_DIRECTORY_SIZE));
    PatchLe16(stub, optional, optionalMagic);
    size_t count =
        optionalMagic == PE32_OPTIONAL_MAGIC ? PE32_DIRECTORY_COUNT_OFFSET : PE32_PLUS_DIRECTORY_COUNT_OFFSET;
    PatchLe32(stub, optional + count, (int32_t)kDirectoryCount);
    return stub;
}

size_t SecurityDirectoryOffset(const std::string &image)
{
    size_t peHeader = (size_t)ReadLe32((const unsigned char *)&image[PE_HEADER_POINTER_OFFSET]);
    size_t optional = peHeader + PE_SIGNATURE_SIZE + PE_FILE_HEADER_SIZE;
    uint16_t magic = ReadLe16((const unsigned char *)&image[optional]);
    return optional + DirectoriesOffset(magic) + PE_SECURITY_DIRECTORY_INDEX * PE_DIRECTORY_SIZE;
}

size_t AppendCertificateTable(std::string &image, size_t padding, size_t tableSize)
{
    image.append(padding, '\0');
    size_t tableStart = image.size();
    // Shaped like a certificate entry: its length, then bytes that hold no package.
    std::string table(tableSize, '\0');
    if (tableSize >= 4) PatchLe32(table, 0, (int32_t)tableSize);
    image += table;
    size_t entry = SecurityDirectoryOffset(image);
    PatchLe32(image, entry, (int32_t)tableStart);
    PatchLe32(image, entry + 4, (int32_t)tableSize);
    return tableStart;
}

size_t EntryDataPosition(const std::string &image, int recordIndex)
{
    size_t record = DirectoryRecordOffset(image, recordIndex);
    return (size_t)ReadLe32((const unsigned char *)&image[record + ENTRY_DATA_OFFSET_AT]);
}

size_t ReservedFieldOffset(const std::string &image, int recordIndex, int field)
{
    size_t record = DirectoryRecordOffset(image, recordIndex);
    size_t nameLength = (size_t)ReadLe32((const unsigned char *)&image[record + ENTRY_NAME_LENGTH_AT]);
    return record + nameLength + (field == 0 ? ENTRY_RESERVED0_AFTER_NAME_AT : ENTRY_RESERVED1_AFTER_NAME_AT);
}
