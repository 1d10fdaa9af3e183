// Walks a Windows program's file header (PE) from a stream, reading each field only where the fields before it place it.
#include "executable_header.h"

#include <limits.h>
#include <string.h>
#include "../package/package_format.h"

int ReadAt(FILE *stream, int64_t position, void *buffer, size_t size)
{
    if (position < 0 || position > LONG_MAX) return 0;
    return fseek(stream, (long)position, SEEK_SET) == 0 && fread(buffer, 1, size, stream) == size;
}

int ReadExecutableHeader(FILE *stream, ExecutableHeader *header)
{
    unsigned char dosSignature[PE_DOS_SIGNATURE_SIZE];
    unsigned char pointer[4];
    unsigned char signature[PE_SIGNATURE_SIZE];
    unsigned char fileHeader[PE_FILE_HEADER_SIZE];
    unsigned char magic[PE_OPTIONAL_MAGIC_SIZE];
    unsigned char count[4];
    if (!ReadAt(stream, 0, dosSignature, sizeof dosSignature) ||
        memcmp(dosSignature, kDosSignature, sizeof dosSignature) != 0)
        return 0;
    if (!ReadAt(stream, PE_HEADER_POINTER_OFFSET, pointer, sizeof pointer)) return 0;
    int64_t peHeader = (uint32_t)ReadLe32(pointer);
    if (!ReadAt(stream, peHeader, signature, sizeof signature) ||
        memcmp(signature, kPeSignature, sizeof signature) != 0)
        return 0;
    if (!ReadAt(stream, peHeader + PE_SIGNATURE_SIZE, fileHeader, sizeof fileHeader)) return 0;
    header->optionalHeader = peHeader + PE_SIGNATURE_SIZE + PE_FILE_HEADER_SIZE;
    header->optionalSize = ReadLe16(fileHeader + PE_OPTIONAL_HEADER_SIZE_FIELD);
    header->sectionCount = ReadLe16(fileHeader + PE_SECTION_COUNT_FIELD);
    if (!ReadAt(stream, header->optionalHeader, magic, sizeof magic)) return 0;
    uint16_t kind = ReadLe16(magic);
    if (kind != PE32_OPTIONAL_MAGIC && kind != PE32_PLUS_OPTIONAL_MAGIC) return 0;
    header->is64Bit = kind == PE32_PLUS_OPTIONAL_MAGIC;
    int64_t countOffset = header->is64Bit ? PE32_PLUS_DIRECTORY_COUNT_OFFSET : PE32_DIRECTORY_COUNT_OFFSET;
    if (countOffset + (int64_t)sizeof count > header->optionalSize ||
        !ReadAt(stream, header->optionalHeader + countOffset, count, sizeof count))
        return 0;
    header->directoryCount = (uint32_t)ReadLe32(count);
    return 1;
}

int ReadDataDirectory(FILE *stream, const ExecutableHeader *header, uint32_t index, uint32_t *position, uint32_t *size)
{
    unsigned char directory[PE_DIRECTORY_SIZE];
    int64_t directoriesOffset = header->is64Bit ? PE32_PLUS_DIRECTORIES_OFFSET : PE32_DIRECTORIES_OFFSET;
    // The entry must be one of the header's own directories, inside the header's stated size.
    int64_t entryOffset = directoriesOffset + (int64_t)index * PE_DIRECTORY_SIZE;
    if (index >= header->directoryCount || entryOffset + PE_DIRECTORY_SIZE > header->optionalSize) return 0;
    if (!ReadAt(stream, header->optionalHeader + entryOffset, directory, sizeof directory)) return 0;
    *position = (uint32_t)ReadLe32(directory);
    *size = (uint32_t)ReadLe32(directory + 4);
    return *position != 0 && *size != 0;
}

int ReadSectionHeader(FILE *stream, const ExecutableHeader *header, uint16_t index, ExecutableSection *section)
{
    unsigned char raw[PE_SECTION_HEADER_SIZE];
    int64_t at = header->optionalHeader + header->optionalSize + (int64_t)index * PE_SECTION_HEADER_SIZE;
    if (index >= header->sectionCount || !ReadAt(stream, at, raw, sizeof raw)) return 0;
    section->virtualAddress = (uint32_t)ReadLe32(raw + PE_SECTION_VIRTUAL_ADDRESS_AT);
    section->virtualSize = (uint32_t)ReadLe32(raw + PE_SECTION_VIRTUAL_SIZE_AT);
    section->rawSize = (uint32_t)ReadLe32(raw + PE_SECTION_RAW_SIZE_AT);
    section->rawPosition = (uint32_t)ReadLe32(raw + PE_SECTION_RAW_POSITION_AT);
    return 1;
}

int FindCertificateTable(FILE *stream, int64_t *tableStart, int64_t *tableSize)
{
    ExecutableHeader header;
    uint32_t position = 0;
    uint32_t size = 0;
    if (!ReadExecutableHeader(stream, &header) ||
        !ReadDataDirectory(stream, &header, PE_SECURITY_DIRECTORY_INDEX, &position, &size))
        return 0;
    *tableStart = position;
    *tableSize = size;
    return 1;
}
