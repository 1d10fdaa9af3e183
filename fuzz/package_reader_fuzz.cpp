// libFuzzer target: any bytes as a whole setup file through the package reader and the entry streaming (inflating
// deflated entries, decoding LZMA ones), then the invariants the program relies on.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "deflated_entry_model.h"
#include "install_path_model.h"
#include "portable/record_verdict.h"
#include "portable/code_page_fit.h"
#include "portable/code_pages.h"
#include "lzma_chain_model.h"
#include "lzma_entry_model.h"
#include "portable/entry_stream.h"
#include "portable/executable_header.h"
#include "portable/package_reader.h"

// The records whose spans are compared pair by pair.
#define MOST_PAIRED_RECORDS 64

static int32_t FieldAt(const uint8_t *data, size_t position)
{
    return ReadLe32(data + position);
}

// What the install run does with one loaded record that the verdict installs: it must land below the destination.
static void CheckPlacement(const EntryRecord &record)
{
    static const char kDestination[] = "C:\\Program Files\\Pexolan\\";
    char folder[PATH_TEXT_SIZE];
    char path[PATH_TEXT_SIZE];
    if (!ComposeEntryPaths(kDestination, record.category, record.name, folder, path)) return;
    REQUIRE(strnlen(path, PATH_TEXT_SIZE) < PATH_TEXT_SIZE);
    size_t destinationLength = sizeof kDestination - 1;
    REQUIRE(ResolveBelowFolder(record.name, strlen(record.name)) == PlacementInside);
    REQUIRE(ResolveBelowFolder(path + destinationLength, strlen(path) - destinationLength) == PlacementInside);
}

static uint32_t Field16At(const uint8_t *data, uint64_t position)
{
    return (uint32_t)data[position] | ((uint32_t)data[position + 1] << 8);
}

// Where the package ends, worked out here from the bytes alone: before a certificate table that the file
// header names and that ends the file, less up to SIGNING_MAX_PADDING zero bytes; otherwise at the end.
static size_t ModelPackageEnd(const uint8_t *data, size_t size)
{
    if (size < PE_HEADER_POINTER_OFFSET + 4 || memcmp(data, kDosSignature, PE_DOS_SIGNATURE_SIZE) != 0) return size;
    uint64_t peHeader = (uint32_t)FieldAt(data, PE_HEADER_POINTER_OFFSET);
    uint64_t optional = peHeader + PE_SIGNATURE_SIZE + PE_FILE_HEADER_SIZE;
    if (optional + PE_OPTIONAL_MAGIC_SIZE > size || memcmp(data + peHeader, kPeSignature, PE_SIGNATURE_SIZE) != 0)
        return size;
    uint64_t optionalSize = Field16At(data, peHeader + PE_SIGNATURE_SIZE + PE_OPTIONAL_HEADER_SIZE_FIELD);
    uint32_t magic = Field16At(data, optional);
    uint64_t directories = magic == PE32_OPTIONAL_MAGIC        ? PE32_DIRECTORIES_OFFSET
                           : magic == PE32_PLUS_OPTIONAL_MAGIC ? PE32_PLUS_DIRECTORIES_OFFSET
                                                               : 0;
    uint64_t count = magic == PE32_OPTIONAL_MAGIC ? PE32_DIRECTORY_COUNT_OFFSET : PE32_PLUS_DIRECTORY_COUNT_OFFSET;
    if (directories == 0) return size;
    uint64_t entry = directories + PE_SECURITY_DIRECTORY_INDEX * PE_DIRECTORY_SIZE;
    if (entry + PE_DIRECTORY_SIZE > optionalSize || optional + entry + PE_DIRECTORY_SIZE > size ||
        optional + count + 4 > size || (uint32_t)FieldAt(data, optional + count) <= PE_SECURITY_DIRECTORY_INDEX)
        return size;
    uint64_t start = (uint32_t)FieldAt(data, optional + entry);
    uint64_t length = (uint32_t)FieldAt(data, optional + entry + 4);
    if (start == 0 || length == 0 || start + length != size) return size;
    size_t end = (size_t)start;
    while (end > 0 && start - end < SIGNING_MAX_PADDING && data[end - 1] == 0) end--;
    return end;
}

// The walk of a program's file header that the builder's stub check takes further than the reader: every directory
// and section it gives is read from the input where the fields before it place it.
#define MOST_WALKED_DIRECTORIES 20
#define MOST_WALKED_SECTIONS 100
static void CheckHeaderWalk(FILE *stream, const uint8_t *data, size_t size)
{
    ExecutableHeader header;
    if (!ReadExecutableHeader(stream, &header)) return;
    REQUIRE(header.optionalHeader >= 0 && (uint64_t)header.optionalHeader + PE_OPTIONAL_MAGIC_SIZE <= size);
    REQUIRE(Field16At(data, (uint64_t)header.optionalHeader) ==
            (header.is64Bit ? PE32_PLUS_OPTIONAL_MAGIC : PE32_OPTIONAL_MAGIC));
    uint64_t directories = (uint64_t)header.optionalHeader +
                           (header.is64Bit ? PE32_PLUS_DIRECTORIES_OFFSET : PE32_DIRECTORIES_OFFSET);
    for (uint32_t index = 0; index < MOST_WALKED_DIRECTORIES; index++) {
        uint32_t position = 0, length = 0;
        if (!ReadDataDirectory(stream, &header, index, &position, &length)) continue;
        uint64_t entry = directories + (uint64_t)index * PE_DIRECTORY_SIZE;
        REQUIRE(index < header.directoryCount && position != 0 && length != 0);
        REQUIRE(entry + PE_DIRECTORY_SIZE <= (uint64_t)header.optionalHeader + header.optionalSize);
        REQUIRE(entry + PE_DIRECTORY_SIZE <= size);
        REQUIRE((uint32_t)FieldAt(data, entry) == position && (uint32_t)FieldAt(data, entry + 4) == length);
    }
    for (uint16_t i = 0; i < header.sectionCount && i < MOST_WALKED_SECTIONS; i++) {
        ExecutableSection section;
        if (!ReadSectionHeader(stream, &header, i, &section)) break;
        uint64_t at = (uint64_t)header.optionalHeader + header.optionalSize + (uint64_t)i * PE_SECTION_HEADER_SIZE;
        REQUIRE(at + PE_SECTION_HEADER_SIZE <= size);
        REQUIRE((uint32_t)FieldAt(data, at + PE_SECTION_RAW_POSITION_AT) == section.rawPosition);
        REQUIRE((uint32_t)FieldAt(data, at + PE_SECTION_VIRTUAL_ADDRESS_AT) == section.virtualAddress);
    }
}

// The pieces must be the expected bytes in order (the entry's own, or inflated), none larger than the buffer.
struct PieceCheck {
    const uint8_t *expected;
    size_t size;
    size_t received;
    size_t bufferSize;
};

static int TakePiece(void *context, const unsigned char *piece, size_t size)
{
    PieceCheck *check = (PieceCheck *)context;
    REQUIRE(size > 0 && size <= check->bufferSize);
    REQUIRE(check->received + size <= check->size);
    REQUIRE(memcmp(piece, check->expected + check->received, size) == 0);
    check->received += size;
    return 1;
}

// Records can share one small compressed entry that decodes to many MiB: past this many decoded bytes, an input's
// further compressed entries are not streamed, so that no input runs for long.
#define MOST_INFLATED_BYTES_PER_INPUT ((size_t)8 << 20)

// A chained entry streamed alone, as StreamEntry streams it: decoded only where it starts its chain (else its chain
// cannot be reached from it), and then to the bytes that liblzma decodes its chunks to, of its recorded size and
// CRC-32. entry_stream_fuzz.cpp checks chains of several entries.
static void CheckChainedAlone(const uint8_t *data, size_t size, const EntryRecord &record, size_t *inflateBudget)
{
    unsigned char buffer[61];
    if (record.dataOffset < 0 || record.dataSize <= LZMA_PREFIX_SIZE ||
        (uint64_t)(uint32_t)record.dataOffset + (uint32_t)record.dataSize > size)
        return;
    size_t recorded = (size_t)(uint32_t)ReadLe32(data + record.dataOffset + LZMA_SIZE_AT);
    if (recorded > *inflateBudget) {
        *inflateBudget = 0;
        return;
    }
    *inflateBudget -= recorded;
    ChainReceiver received{std::string(), sizeof buffer - sizeof buffer / 8, 0, 0};
    static unsigned char noBytes[1];
    FILE *stream = fmemopen(size > 0 ? (void *)data : (void *)noBytes, size, "rb");
    REQUIRE(stream != NULL);
    int result = StreamEntry(stream, &record, buffer, sizeof buffer, ReceiveChainPiece, &received);
    fclose(stream);
    REQUIRE(received.bytes.size() <= recorded);
    if (result != EntryStreamed) return;
    std::string expected;
    std::vector<EntryRecord> alone(1, record);
    REQUIRE(ModelStartsChain(data, size, record) && ModelChainedEntry(data, size, alone, 0, 0, recorded, &expected));
    REQUIRE(received.bytes == expected);
    REQUIRE(crc32(0L, (const Bytef *)expected.data(), (uInt)expected.size()) == (uint32_t)record.reserved0);
}

// What the installer does with an entry it installs: stream it, decoding a compressed one, and check the CRC-32
// where the tag marks one. A stored entry's verdict must follow a CRC taken here in one call over the whole span,
// a compressed one's the model's (deflated_entry_model.h, lzma_entry_model.h); inflateBudget is what is left of the
// input's bound.
static void CheckStreaming(const uint8_t *data, size_t size, const EntryRecord &record, size_t *inflateBudget)
{
    // A small buffer, so that an entry of a fuzzed file still comes in several pieces.
    if (EntryIsChained(&record)) {
        CheckChainedAlone(data, size, record, inflateBudget);
        return;
    }
    unsigned char buffer[61];
    PieceCheck check = {data + record.dataOffset, (size_t)record.dataSize, 0, sizeof buffer};
    int expected = EntryStreamed;
    DeflatedOutcome model;
    memset(&model, 0, sizeof model);
    int deflated = EntryIsCompressed(&record);
    if (deflated) {
        if (!ModelCompressedEntry(data, size, record, sizeof buffer, *inflateBudget, &model)) {
            *inflateBudget = 0;
            return;
        }
        *inflateBudget -= model.inflatedSize;
        check.expected = model.inflated;
        check.size = model.inflatedSize;
        expected = model.result;
    } else {
        uint32_t crc = (uint32_t)crc32(0L, data + record.dataOffset, (uInt)record.dataSize);
        if (record.reserved1 == ENTRY_CHECKSUM_TAG_CRC32 && crc != (uint32_t)record.reserved0)
            expected = EntryChecksumMismatch;
    }
    static unsigned char noBytes[1];
    FILE *stream = fmemopen(size > 0 ? (void *)data : (void *)noBytes, size, "rb");
    REQUIRE(stream != NULL);
    int result = StreamEntry(stream, &record, buffer, sizeof buffer, TakePiece, &check);
    fclose(stream);
    if (deflated) REQUIRE(StreamingMatchesModel(record, model, result, check.received));
    else REQUIRE(check.received == check.size && result == expected);
    FreeDeflatedOutcome(&model);
}

// Compares every loaded field with the input, read again here independently of the reader; size is where
// the package ends.
static void CheckLoaded(const uint8_t *data, size_t size, const PackageHeader &header, const EntryRecord *records,
                        int32_t recordCount)
{
    REQUIRE(size >= TRAILER_SIZE);
    size_t trailer = size - TRAILER_SIZE;
    int32_t headerOffset = FieldAt(data, trailer + TRAILER_HEADER_OFFSET_AT);
    int32_t directoryOffset = FieldAt(data, trailer + TRAILER_DIRECTORY_OFFSET_AT);
    int32_t entryCount = FieldAt(data, trailer + TRAILER_ENTRY_COUNT_AT);
    REQUIRE(memcmp(data + trailer + TRAILER_VERSION_AT, "1.0", FORMAT_VERSION_SIZE) == 0);
    REQUIRE(entryCount >= 1 && recordCount == entryCount);
    REQUIRE(records != NULL);
    REQUIRE(headerOffset >= 0 && (uint64_t)headerOffset + HEADER_SIZE <= size);
    REQUIRE(memcmp(&header, data + headerOffset, HEADER_SIZE) == 0);
    REQUIRE(header.fileCount <= recordCount);

    REQUIRE(directoryOffset >= 0);
    uint64_t position = (uint64_t)directoryOffset;
    uint32_t touched = 0;
    for (int32_t i = 0; i < recordCount; i++) {
        const EntryRecord &record = records[i];
        REQUIRE(position + ENTRY_NAME_AT <= size);
        REQUIRE(record.category == FieldAt(data, position));
        REQUIRE(record.dataOffset == FieldAt(data, position + ENTRY_DATA_OFFSET_AT));
        REQUIRE(record.dataSize == FieldAt(data, position + ENTRY_DATA_SIZE_AT));
        REQUIRE(record.nameLength == FieldAt(data, position + ENTRY_NAME_LENGTH_AT));
        REQUIRE(record.nameLength >= 0 && record.nameLength <= MAX_NAME_LENGTH);
        REQUIRE(position + DIRECTORY_ENTRY_FIXED_SIZE + (uint64_t)record.nameLength <= size);
        REQUIRE(memcmp(record.name, data + position + ENTRY_NAME_AT, (size_t)record.nameLength) == 0);
        // The rest of the program reads the name as zero-terminated text inside its 260 bytes.
        REQUIRE(record.name[record.nameLength] == '\0');
        REQUIRE(memchr(record.name, '\0', PATH_TEXT_SIZE) != NULL);
        size_t afterName = position + (size_t)record.nameLength;
        REQUIRE(record.reserved0 == FieldAt(data, afterName + ENTRY_RESERVED0_AFTER_NAME_AT));
        REQUIRE(record.reserved1 == FieldAt(data, afterName + ENTRY_RESERVED1_AFTER_NAME_AT));
        // Only the records that the install run walks must hold their data inside the package.
        if (i < header.fileCount && record.dataSize > 0) {
            REQUIRE(record.dataOffset >= 0);
            REQUIRE((uint64_t)record.dataOffset + (uint64_t)record.dataSize <= size);
            // Touching the span lets the address sanitizer vouch for the bounds as well.
            for (int32_t k = 0; k < record.dataSize; k += 97) touched += data[record.dataOffset + k];
            touched += data[record.dataOffset + record.dataSize - 1];
        }
        position += DIRECTORY_ENTRY_FIXED_SIZE + (uint64_t)record.nameLength;
    }
    // No two records that the run reads share a byte, as the reader promises; checked pair by pair, apart from the
    // reader's own sorting, on the first records only so that a large count stays quick.
    for (int32_t i = 0; i < header.fileCount && i < recordCount && i < MOST_PAIRED_RECORDS; i++)
        for (int32_t k = i + 1; k < header.fileCount && k < recordCount && k < MOST_PAIRED_RECORDS; k++) {
            const EntryRecord &a = records[i], &b = records[k];
            if (a.dataSize <= 0 || b.dataSize <= 0) continue;
            REQUIRE((int64_t)a.dataOffset + a.dataSize <= b.dataOffset ||
                    (int64_t)b.dataOffset + b.dataSize <= a.dataOffset);
        }
    // The install run's own walk: the records that the verdict installs, in a single-byte code page.
    static CodePageTraits traits;
    SetAsciiTraits(&traits, 1252);
    RecordVerdict *verdicts = (RecordVerdict *)malloc((size_t)recordCount * sizeof *verdicts);
    REQUIRE(verdicts != NULL && JudgeRecords(header.fileCount, records, recordCount, &traits, verdicts));
    size_t inflateBudget = MOST_INFLATED_BYTES_PER_INPUT;
    for (int32_t i = 0; i < header.fileCount && i < recordCount; i++) {
        if (records[i].dataSize <= 0) continue;
        if (verdicts[i].fate == RecordInstalled) CheckPlacement(records[i]);
        CheckStreaming(data, size, records[i], &inflateBudget);
    }
    free(verdicts);
    // The recorded code page is none or one of the table's, and the installer refuses only for the one recorded.
    unsigned recorded = RecordedCodePage(&header);
    REQUIRE(recorded == 0 || AnsiCodePageLanguage(recorded) != NULL);
    unsigned refused = CodePageRefusal(&header, records, recordCount, 1252);
    REQUIRE(refused == 0 || (refused == recorded && recorded != 1252));
    volatile uint32_t sink = touched;
    (void)sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A memory stream needs a buffer even for no bytes; the fuzzer may hand over none.
    static unsigned char noBytes[1];
    FILE *stream = fmemopen(size > 0 ? (void *)data : (void *)noBytes, size, "rb");
    REQUIRE(stream != NULL);

    PackageHeader header;
    memset(&header, 0xA5, sizeof header);
    EntryRecord sentinel;
    EntryRecord *records = &sentinel;
    int32_t recordCount = -7;
    CheckHeaderWalk(stream, data, size);
    size_t end = ModelPackageEnd(data, size);
    REQUIRE(PackageEnd(stream) == (long)end);
    PackageReadResult result = ReadPackageStream(stream, &header, &records, &recordCount);
    fclose(stream);

    if (result == PackageLoaded) {
        // Nothing of the package may come from the certificate table after its end.
        CheckLoaded(data, end, header, records, recordCount);
        free(records);
        return 0;
    }
    // Any refusal leaves the outputs as they were and allocates nothing.
    REQUIRE(result == PackageEmpty || result == PackageWrongVersion || result == PackageDamaged ||
            result == PackageNoMemory);
    REQUIRE(records == &sentinel && recordCount == -7);
    const unsigned char *raw = (const unsigned char *)&header;
    for (size_t i = 0; i < sizeof header; i++) REQUIRE(raw[i] == 0xA5);
    if (end < TRAILER_SIZE) {
        REQUIRE(result == PackageEmpty);
        return 0;
    }
    // Another version only under the mark; a tail of this version that counts no entry holds no package either.
    const uint8_t *tail = data + end - TRAILER_SIZE;
    bool current = memcmp(tail + TRAILER_VERSION_AT, kFormatVersion, FORMAT_VERSION_SIZE) == 0;
    bool marked = memcmp(tail + TRAILER_MAGIC_AT, kPackageMagic, MAGIC_SIZE) == 0;
    if (current && FieldAt(data, end - TRAILER_SIZE + TRAILER_ENTRY_COUNT_AT) == 0) REQUIRE(result == PackageEmpty);
    if (result == PackageWrongVersion) REQUIRE(marked && !current);
    if (!current && !marked) REQUIRE(result == PackageEmpty || result == PackageDamaged);
    return 0;
}
