// Package reader: finds the trailer at the end of the file and loads the header and directory, trusting no field.
#include "package_reader.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static int ReadExactly(FILE *stream, void *buffer, size_t size)
{
    return fread(buffer, 1, size, stream) == size;
}

int SpanInsideFile(int32_t offset, int64_t size, long fileSize)
{
    return offset >= 0 && size >= 0 && (int64_t)offset + size <= (int64_t)fileSize;
}

int ReadPackageTrailer(FILE *stream, PackageTrailer *trailer, long *fileSize)
{
    unsigned char raw[TRAILER_SIZE];
    if (fseek(stream, 0, SEEK_END) != 0) return 0;
    long size = ftell(stream);
    if (size < TRAILER_SIZE) return 0;
    if (fseek(stream, size - TRAILER_SIZE, SEEK_SET) != 0 || !ReadExactly(stream, raw, sizeof raw)) return 0;
    trailer->headerOffset = ReadLe32(raw);
    trailer->directoryOffset = ReadLe32(raw + 4);
    trailer->entryCount = ReadLe32(raw + 8);
    memcpy(trailer->magic, raw + 12, 3);
    memcpy(trailer->formatVersion, raw + 15, 3);
    *fileSize = size;
    return 1;
}

// Reads one directory record into a zeroed EntryRecord; 0 when the record is cut short or its name cannot be held.
static int ReadDirectoryEntry(FILE *stream, EntryRecord *record)
{
    unsigned char fixed[16];
    unsigned char reserved[8];
    memset(record, 0, sizeof *record);
    if (!ReadExactly(stream, fixed, sizeof fixed)) return 0;
    record->category = ReadLe32(fixed);
    record->dataOffset = ReadLe32(fixed + 4);
    record->dataSize = ReadLe32(fixed + 8);
    record->nameLength = ReadLe32(fixed + 12);
    if (record->nameLength < 0 || record->nameLength > MAX_NAME_LENGTH) return 0;
    if (!ReadExactly(stream, record->name, (size_t)record->nameLength)) return 0;
    if (!ReadExactly(stream, reserved, sizeof reserved)) return 0;
    record->reserved0 = ReadLe32(reserved);
    record->reserved1 = ReadLe32(reserved + 4);
    return 1;
}

int ReadPackageStream(FILE *stream, PackageHeader *header, EntryRecord **records, int32_t *recordCount)
{
    PackageTrailer trailer;
    long fileSize = 0;
    if (!ReadPackageTrailer(stream, &trailer, &fileSize)) return PackageEmpty;

    // The count is tested before the version, so a file without a package never gets a message.
    if (trailer.entryCount == 0) return PackageEmpty;
    if (memcmp(trailer.formatVersion, kFormatVersion, 3) != 0) return PackageWrongVersion;

    // Nothing is allocated from a count that the file could not hold.
    if (trailer.entryCount < 0) return PackageDamaged;
    if (!SpanInsideFile(trailer.headerOffset, HEADER_SIZE, fileSize)) return PackageDamaged;
    if (!SpanInsideFile(trailer.directoryOffset, (int64_t)trailer.entryCount * DIRECTORY_ENTRY_FIXED_SIZE, fileSize))
        return PackageDamaged;

    PackageHeader loadedHeader;
    if (fseek(stream, trailer.headerOffset, SEEK_SET) != 0 || !ReadExactly(stream, &loadedHeader, HEADER_SIZE))
        return PackageDamaged;
    if (loadedHeader.fileCount > trailer.entryCount) return PackageDamaged;

    if ((uint64_t)trailer.entryCount > SIZE_MAX / sizeof(EntryRecord)) return PackageNoMemory;
    EntryRecord *loaded = (EntryRecord *)malloc((size_t)trailer.entryCount * sizeof(EntryRecord));
    if (loaded == NULL) return PackageNoMemory;

    int result = PackageLoaded;
    if (fseek(stream, trailer.directoryOffset, SEEK_SET) != 0) {
        result = PackageDamaged;
    } else {
        for (int32_t i = 0; i < trailer.entryCount; i++) {
            // Every record must be read safely, but only the first fileCount are ever installed: the data of
            // those must lie in the file; entries that are never installed (dataSize <= 0, or beyond
            // fileCount) may point anywhere.
            const EntryRecord *record = &loaded[i];
            if (!ReadDirectoryEntry(stream, &loaded[i]) ||
                (i < loadedHeader.fileCount && record->dataSize > 0 &&
                 !SpanInsideFile(record->dataOffset, record->dataSize, fileSize))) {
                result = PackageDamaged;
                break;
            }
        }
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

int ReadPackageFile(const char *path, PackageHeader *header, EntryRecord **records, int32_t *recordCount)
{
    FILE *stream = fopen(path, "rb");
    if (stream == NULL) return PackageUnreadable;
    int result = ReadPackageStream(stream, header, records, recordCount);
    fclose(stream);
    return result;
}
