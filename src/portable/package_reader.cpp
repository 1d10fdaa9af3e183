// Package reader: finds the trailer at the end of the package and loads the header and directory, trusting no field.
#include "package_reader.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "code_pages.h"
#include "executable_header.h"

static int ReadExactly(FILE *stream, void *buffer, size_t size)
{
    return fread(buffer, 1, size, stream) == size;
}

int SpanInsideFile(int32_t offset, int64_t size, long end)
{
    return offset >= 0 && size >= 0 && (int64_t)offset + size <= (int64_t)end;
}

long PackageEnd(FILE *stream)
{
    if (fseek(stream, 0, SEEK_END) != 0) return -1;
    long fileSize = ftell(stream);
    if (fileSize < 0) return -1;
    uint32_t tableStart = 0;
    uint32_t tableSize = 0;
    // A table that does not end the file was not appended after the package: the package still ends the file.
    if (!FindCertificateTable(stream, &tableStart, &tableSize) || (int64_t)tableStart + tableSize != (int64_t)fileSize)
        return fileSize;
    // The package's own last byte, the trailer's version, is never zero, so the zeros before the table are
    // signing's padding.
    unsigned char padding[SIGNING_MAX_PADDING];
    size_t paddingRoom = tableStart < SIGNING_MAX_PADDING ? (size_t)tableStart : SIGNING_MAX_PADDING;
    if (!ReadAt(stream, tableStart - (int64_t)paddingRoom, padding, paddingRoom)) return -1;
    size_t paddingSize = 0;
    while (paddingSize < paddingRoom && padding[paddingRoom - 1 - paddingSize] == 0) paddingSize++;
    return (long)(tableStart - (int64_t)paddingSize);
}

int ReadPackageTrailer(FILE *stream, PackageTrailer *trailer, long *packageEnd)
{
    unsigned char raw[TRAILER_SIZE];
    long end = PackageEnd(stream);
    if (end < TRAILER_SIZE) return 0;
    if (!ReadAt(stream, end - TRAILER_SIZE, raw, sizeof raw)) return 0;
    trailer->headerOffset = ReadLe32(raw + TRAILER_HEADER_OFFSET_AT);
    trailer->directoryOffset = ReadLe32(raw + TRAILER_DIRECTORY_OFFSET_AT);
    trailer->entryCount = ReadLe32(raw + TRAILER_ENTRY_COUNT_AT);
    memcpy(trailer->magic, raw + TRAILER_MAGIC_AT, MAGIC_SIZE);
    memcpy(trailer->formatVersion, raw + TRAILER_VERSION_AT, FORMAT_VERSION_SIZE);
    *packageEnd = end;
    return 1;
}

// Reads the directory record at *position into a zeroed EntryRecord and moves *position past it; 0 when the
// record is cut short, its name cannot be held, or it reaches past the package end.
static int ReadDirectoryEntry(FILE *stream, long packageEnd, int64_t *position, EntryRecord *record)
{
    unsigned char fixed[ENTRY_NAME_AT];
    unsigned char reserved[DIRECTORY_ENTRY_FIXED_SIZE - ENTRY_NAME_AT];
    memset(record, 0, sizeof *record);
    if (!ReadExactly(stream, fixed, sizeof fixed)) return 0;
    record->category = ReadLe32(fixed + ENTRY_CATEGORY_AT);
    record->dataOffset = ReadLe32(fixed + ENTRY_DATA_OFFSET_AT);
    record->dataSize = ReadLe32(fixed + ENTRY_DATA_SIZE_AT);
    record->nameLength = ReadLe32(fixed + ENTRY_NAME_LENGTH_AT);
    if (record->nameLength < 0 || record->nameLength > MAX_NAME_LENGTH) return 0;
    // In a signed file the bytes after the package end are the certificate table, not names.
    *position += DIRECTORY_ENTRY_FIXED_SIZE + (int64_t)record->nameLength;
    if (*position > (int64_t)packageEnd) return 0;
    if (!ReadExactly(stream, record->name, (size_t)record->nameLength)) return 0;
    if (!ReadExactly(stream, reserved, sizeof reserved)) return 0;
    record->reserved0 = ReadLe32(reserved + (ENTRY_RESERVED0_AFTER_NAME_AT - ENTRY_NAME_AT));
    record->reserved1 = ReadLe32(reserved + (ENTRY_RESERVED1_AFTER_NAME_AT - ENTRY_NAME_AT));
    return 1;
}

// A piece of the package: where it begins and where it ends.
struct Span {
    int64_t start;
    int64_t end;
};

static int CompareSpans(const void *a, const void *b)
{
    const Span *left = (const Span *)a;
    const Span *right = (const Span *)b;
    return left->start < right->start ? -1 : left->start > right->start ? 1 : 0;
}

// PackageLoaded when the data of the records that the installer reads (the first fileCount, those with data) share no
// byte with each other, the header, the directory or the trailer; PackageDamaged otherwise. Records that share their
// bytes let a small file write many times its size, and a record that points into the directory installs the
// package's own bookkeeping as a file. No writer lays entries out that way.
static PackageReadResult CheckSpansApart(const PackageTrailer *trailer, long packageEnd, int64_t directoryEnd,
                                         int32_t fileCount, const EntryRecord *records)
{
    int32_t visited = fileCount < 0 ? 0 : fileCount;
    size_t room = (size_t)visited + 3;
    Span *spans = (Span *)malloc(room * sizeof *spans);
    if (spans == NULL) return PackageNoMemory;
    size_t count = 0;
    spans[count++] = {trailer->headerOffset, (int64_t)trailer->headerOffset + HEADER_SIZE};
    spans[count++] = {trailer->directoryOffset, directoryEnd};
    spans[count++] = {(int64_t)packageEnd - TRAILER_SIZE, (int64_t)packageEnd};
    for (int32_t i = 0; i < visited; i++)
        if (records[i].dataSize > 0)
            spans[count++] = {records[i].dataOffset, (int64_t)records[i].dataOffset + records[i].dataSize};
    qsort(spans, count, sizeof *spans, CompareSpans);
    // In order of their starts, a span overlaps an earlier one exactly when it starts before the furthest end so far.
    PackageReadResult result = PackageLoaded;
    int64_t furthestEnd = spans[0].end;
    for (size_t k = 1; k < count && result == PackageLoaded; k++) {
        if (spans[k].start < furthestEnd) result = PackageDamaged;
        if (spans[k].end > furthestEnd) furthestEnd = spans[k].end;
    }
    free(spans);
    return result;
}

PackageReadResult ReadPackageStream(FILE *stream, PackageHeader *header, EntryRecord **records, int32_t *recordCount)
{
    PackageTrailer trailer;
    long packageEnd = 0;
    if (!ReadPackageTrailer(stream, &trailer, &packageEnd)) return PackageEmpty;

    // Only a trailer that bears the mark is one of another version: the last bytes of a download cut short are
    // whatever stood before the cut, and taking them for a version sends the user after another installer instead
    // of another download. A package of this version is read whatever its mark says; its checks below find a cut.
    if (memcmp(trailer.formatVersion, kFormatVersion, FORMAT_VERSION_SIZE) != 0) {
        // A file whose header names a certificate table that does not end it had its table or that header damaged:
        // the bytes at its end are then no trailer of any version.
        uint32_t tableStart = 0;
        uint32_t tableSize = 0;
        if (FindCertificateTable(stream, &tableStart, &tableSize)) return PackageDamaged;
        return memcmp(trailer.magic, kPackageMagic, MAGIC_SIZE) == 0 ? PackageWrongVersion : PackageEmpty;
    }
    if (trailer.entryCount == 0) return PackageEmpty;

    // Nothing is allocated from a count that the file could not hold.
    if (trailer.entryCount < 0) return PackageDamaged;
    if (!SpanInsideFile(trailer.headerOffset, HEADER_SIZE, packageEnd)) return PackageDamaged;
    int64_t fixedDirectorySize = (int64_t)trailer.entryCount * DIRECTORY_ENTRY_FIXED_SIZE;
    if (!SpanInsideFile(trailer.directoryOffset, fixedDirectorySize, packageEnd)) return PackageDamaged;

    PackageHeader loadedHeader;
    if (fseek(stream, trailer.headerOffset, SEEK_SET) != 0 || !ReadExactly(stream, &loadedHeader, HEADER_SIZE))
        return PackageDamaged;
    if (loadedHeader.fileCount > trailer.entryCount) return PackageDamaged;

    if ((uint64_t)trailer.entryCount > SIZE_MAX / sizeof(EntryRecord)) return PackageNoMemory;
    EntryRecord *loaded = (EntryRecord *)malloc((size_t)trailer.entryCount * sizeof(EntryRecord));
    if (loaded == NULL) return PackageNoMemory;

    PackageReadResult result = PackageLoaded;
    int64_t position = trailer.directoryOffset;
    if (fseek(stream, trailer.directoryOffset, SEEK_SET) != 0) {
        result = PackageDamaged;
    } else {
        for (int32_t i = 0; i < trailer.entryCount; i++) {
            // Every record must be read safely, but only the first fileCount are ever installed: the data of
            // those must lie in the package; entries that are never installed (dataSize <= 0, or beyond
            // fileCount) may point anywhere.
            const EntryRecord *record = &loaded[i];
            if (!ReadDirectoryEntry(stream, packageEnd, &position, &loaded[i]) ||
                (i < loadedHeader.fileCount && record->dataSize > 0 &&
                 !SpanInsideFile(record->dataOffset, record->dataSize, packageEnd))) {
                result = PackageDamaged;
                break;
            }
        }
    }
    if (result == PackageLoaded) {
        int64_t directoryEnd = position;
        result = CheckSpansApart(&trailer, packageEnd, directoryEnd, loadedHeader.fileCount, loaded);
    }
    if (result != PackageLoaded) {
        free(loaded);
        return result;
    }
    // The header's bytes are stored little-endian; the targets we build for are little-endian too.
    *header = loadedHeader;
    *records = loaded;
    *recordCount = trailer.entryCount;
    return PackageLoaded;
}

PackageReadResult ReadPackageFile(const char *path, PackageHeader *header, EntryRecord **records, int32_t *recordCount)
{
    FILE *stream = fopen(path, "rb");
    if (stream == NULL) return PackageUnreadable;
    PackageReadResult result = ReadPackageStream(stream, header, records, recordCount);
    fclose(stream);
    return result;
}

unsigned RecordedCodePage(const PackageHeader *header)
{
    const char *version = header->packageVersion;
    // Bytes that the version's text runs through are text, whatever they spell.
    if (memchr(version, '\0', VERSION_CODE_PAGE_RECORD_AT) == NULL) return 0;
    const unsigned char *record = (const unsigned char *)version + VERSION_CODE_PAGE_RECORD_AT;
    if (ReadLe32(record + CODE_PAGE_RECORD_TAG_AT) != CODE_PAGE_RECORD_TAG) return 0;
    unsigned number = (unsigned)ReadLe32(record + CODE_PAGE_RECORD_NUMBER_AT);
    return AnsiCodePageLanguage(number) != NULL ? number : 0;
}
