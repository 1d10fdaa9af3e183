// Packages made on the fly for tests, benchmarks and fuzzing seeds, with the positions of their fields.
#include "package_image.h"

#include <string.h>
#include "src/portable/entry_crc32.h"
#include "src/portable/entry_stream.h"
#include "tools/entry_deflate.h"
#include "tools/entry_lzma.h"

// Stores each file raw or compressed according to the mode, gives the plan a record holding the
// stored size and, in checked modes, a kind and CRC-32, then lays out stub, zero fill, header,
// stored bytes in file order, zero fill, directory and trailer.
std::string BuildPackageImage(const std::string &stub, const std::string &name, const std::string &version,
                              const std::vector<FixtureFile> &files, std::string *error, FixtureChecksums checksums,
                              int32_t endAlignment, unsigned codePage)
{
    std::vector<WriterEntry> entries;
    std::vector<std::string> stored;
    // Only WithX86FilteredEntries forces the filter on every file; AsLzmaBuild may still turn it
    // on for a file through x86Filtered below.
    bool filterAll = checksums == WithX86FilteredEntries;
    bool lzma = checksums == WithLzmaEntries || checksums == AsLzmaBuild || filterAll;
    bool everyFile = checksums == WithDeflatedEntries || checksums == WithLzmaEntries || filterAll;
    bool asBuild = checksums == AsCompressedBuild || checksums == AsLzmaBuild;
    for (const FixtureFile &file : files) {
        bool x86Filtered = filterAll;
        // WithoutChecksums and WithChecksums compress nothing, so compressed stays empty;
        // otherwise filtered LZMA, the smaller LZMA form, plain LZMA or deflate is taken, in that
        // order of precedence.
        std::string compressed = !everyFile && !asBuild ? std::string()
                                 : filterAll            ? LzmaEntry(file.data, true, true)
                                 : asBuild && lzma      ? SmallerLzmaEntry(file.data, &x86Filtered)
                                 : lzma                 ? LzmaEntry(file.data)
                                                        : DeflatedEntry(file.data);
        // The every-file modes keep the compressed bytes whatever their size; the build modes keep
        // them only when DeflatingSaves accepts their size against the file's, and store the file
        // raw otherwise.
        bool storeCompressed = everyFile || (asBuild && !compressed.empty() &&
                                             DeflatingSaves((int64_t)compressed.size(), (int64_t)file.data.size()));
        stored.push_back(storeCompressed ? compressed : file.data);
        WriterEntry entry = {file.category, file.name, (int64_t)stored.back().size()};
        // Under WithoutChecksums, kind and checksum stay as the brace initialization above leaves
        // them.
        if (checksums != WithoutChecksums) {
            // The kind follows what was stored: raw bytes are stored checked, and compressed ones
            // are deflated, LZMA through the x86 filter, or plain LZMA.
            entry.kind = !storeCompressed        ? EntryKindStoredChecked
                         : !lzma                 ? EntryKindDeflated
                         : x86Filtered           ? EntryKindLzmaX86
                                                 : EntryKindLzma;
            // The CRC-32 covers the file's own bytes, not the stored ones, so it checks what
            // decoding gives back.
            entry.checksum = EntryCrc32(0, (const unsigned char *)file.data.data(), file.data.size());
        }
        entries.push_back(entry);
    }
    PackagePlan plan;
    std::string reason;
    // Build modes ask for the fill after the entries, as the builder writes it; the other modes
    // put it between stub and header.
    if (!PlanPackage((int64_t)stub.size(), name, version, entries, &plan, &reason, false, endAlignment,
                     asBuild ? FillAfterEntries : FillBeforeHeader, codePage)) {
        if (error) *error = reason;
        return std::string();
    }
    // The gap from the stub's end to the planned header offset is filled with zeros.
    std::string image = stub + std::string((size_t)plan.headerOffset - stub.size(), '\0') + plan.header;
    for (const std::string &bytes : stored) image += bytes;
    // Zeros from the last stored entry up to the planned directory offset, which is where the
    // build modes' fill lands.
    image += std::string((size_t)plan.directoryOffset - image.size(), '\0');
    image += plan.directory;
    image += plan.trailer;
    return image;
}

// Overwrites the four bytes at offset with value, low byte first.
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

// The trailer is the image's last TRAILER_SIZE bytes, and each TrailerField value is a byte offset
// inside it.
size_t TrailerFieldOffset(const std::string &image, TrailerField field)
{
    return image.size() - TRAILER_SIZE + field;
}

// Reads the directory's start from the trailer, then steps over each earlier record by its fixed
// part plus the name length it stores: record 2 lies at start + fixed + length0 + fixed + length1.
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

// Any magic other than PE32_OPTIONAL_MAGIC is taken as the PE32+ layout.
static size_t DirectoriesOffset(uint16_t optionalMagic)
{
    return optionalMagic == PE32_OPTIONAL_MAGIC ? PE32_DIRECTORIES_OFFSET : PE32_PLUS_DIRECTORIES_OFFSET;
}

std::string ProgramHeaderStub(size_t size, uint16_t optionalMagic)
{
    const size_t kDirectoryCount = 16; // as linkers write them
    // A size under kFixtureStubMinimum gives a stub of kFixtureStubMinimum bytes; larger sizes are
    // kept, all zeros but the fields written below.
    std::string stub(size < kFixtureStubMinimum ? kFixtureStubMinimum : size, '\0');
    PatchBytes(stub, 0, std::string(kDosSignature, PE_DOS_SIGNATURE_SIZE));
    PatchLe32(stub, PE_HEADER_POINTER_OFFSET, (int32_t)kFixturePeHeader);
    PatchBytes(stub, kFixturePeHeader, std::string(kPeSignature, PE_SIGNATURE_SIZE));
    size_t fileHeader = kFixturePeHeader + PE_SIGNATURE_SIZE;
    size_t optional = fileHeader + PE_FILE_HEADER_SIZE;
    size_t directories = DirectoriesOffset(optionalMagic);
    // The optional header's recorded size runs to the end of its 16 data directories.
    PatchLe16(stub, fileHeader + PE_OPTIONAL_HEADER_SIZE_FIELD,
              (uint16_t)(directories + kDirectoryCount * PE_DIRECTORY_SIZE));
    PatchLe16(stub, optional, optionalMagic);
    size_t count =
        optionalMagic == PE32_OPTIONAL_MAGIC ? PE32_DIRECTORY_COUNT_OFFSET : PE32_PLUS_DIRECTORY_COUNT_OFFSET;
    PatchLe32(stub, optional + count, (int32_t)kDirectoryCount);
    return stub;
}

// Follows the DOS header's pointer to the program header, skips the signature and file header, and
// lets the optional header's magic choose where its directories start.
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
    // Tables under four bytes have no room for the length and stay all zeros.
    if (tableSize >= 4) PatchLe32(table, 0, (int32_t)tableSize);
    image += table;
    // The directory entry lies in the stub at the image's start, so appending first moves nothing;
    // it records the table's file position, then its size.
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

// The reserved fields follow the variable-length name, so their position adds the record's stored
// name length to the record's start.
size_t ReservedFieldOffset(const std::string &image, int recordIndex, int field)
{
    size_t record = DirectoryRecordOffset(image, recordIndex);
    size_t nameLength = (size_t)ReadLe32((const unsigned char *)&image[record + ENTRY_NAME_LENGTH_AT]);
    return record + nameLength + (field == 0 ? ENTRY_RESERVED0_AFTER_NAME_AT : ENTRY_RESERVED1_AFTER_NAME_AT);
}
