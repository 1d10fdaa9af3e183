// Walks a Windows program's file header (PE) from a stream, reading each field only where the fields before it place it.
#include "executable_header.h"

#include <limits.h>
#include <string.h>
#include "package_format.h"

int ReadAt(FILE *stream, int64_t position, void *buffer, size_t size)
{
    if (position < 0 || position > LONG_MAX) return 0;
    return fseek(stream, (long)position, SEEK_SET) == 0 && fread(buffer, 1, size, stream) == size;
}

int ReadExecutableHeader(FILE *stream, ExecutableHeader *header)
{
    // The DOS header ends with the pointer, and the file header follows the signature: each pair is read at once,
    // which asks of the file what reading them one by one would.
    unsigned char dosHeader[PE_HEADER_POINTER_OFFSET + 4];
    unsigned char peHeaders[PE_SIGNATURE_SIZE + PE_FILE_HEADER_SIZE];
    unsigned char magic[PE_OPTIONAL_MAGIC_SIZE];
    unsigned char count[4];
    if (!ReadAt(stream, 0, dosHeader, sizeof dosHeader) || memcmp(dosHeader, kDosSignature, PE_DOS_SIGNATURE_SIZE) != 0)
        return 0;
    int64_t peHeader = (uint32_t)ReadLe32(dosHeader + PE_HEADER_POINTER_OFFSET);
    if (!ReadAt(stream, peHeader, peHeaders, sizeof peHeaders) ||
        memcmp(peHeaders, kPeSignature, PE_SIGNATURE_SIZE) != 0)
        return 0;
    const unsigned char *fileHeader = peHeaders + PE_SIGNATURE_SIZE;
    header->optionalHeader = peHeader + PE_SIGNATURE_SIZE + PE_FILE_HEADER_SIZE;
    header->optionalSize = ReadLe16(fileHeader + PE_OPTIONAL_HEADER_SIZE_FIELD);
    header->sectionCount = ReadLe16(fileHeader + PE_SECTION_COUNT_FIELD);
    if (!ReadAt(stream, header->optionalHeader, magic, sizeof magic)) return 0;
    uint16_t kind = ReadLe16(magic);
    if (kind != PE32_OPTIONAL_MAGIC && kind != PE32_PLUS_OPTIONAL_MAGIC) return 0;
    header->is64Bit = kind == PE32_PLUS_OPTIONAL_MAGIC;
    uint32_t countOffset = header->is64Bit ? PE32_PLUS_DIRECTORY_COUNT_OFFSET : PE32_DIRECTORY_COUNT_OFFSET;
    if (countOffset + sizeof count > header->optionalSize ||
        !ReadAt(stream, header->optionalHeader + countOffset, count, sizeof count))
        return 0;
    header->directoryCount = (uint32_t)ReadLe32(count);
    return 1;
}

int ReadDataDirectory(FILE *stream, const ExecutableHeader *header, uint32_t index, uint32_t *position, uint32_t *size)
{
    unsigned char directory[PE_DIRECTORY_SIZE];
    uint32_t directoriesOffset = header->is64Bit ? PE32_PLUS_DIRECTORIES_OFFSET : PE32_DIRECTORIES_OFFSET;
    // The entry must be one of the header's own directories, inside the header's stated size (below 64 KiB, so that
    // the index is bounded before it is multiplied).
    if (index >= header->directoryCount || index > UINT16_MAX / PE_DIRECTORY_SIZE ||
        directoriesOffset + (index + 1) * PE_DIRECTORY_SIZE > header->optionalSize)
        return 0;
    if (!ReadAt(stream, header->optionalHeader + directoriesOffset + index * PE_DIRECTORY_SIZE, directory,
                sizeof directory))
        return 0;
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

int FindCertificateTable(FILE *stream, uint32_t *tableStart, uint32_t *tableSize)
{
    ExecutableHeader header;
    return ReadExecutableHeader(stream, &header) &&
           ReadDataDirectory(stream, &header, PE_SECURITY_DIRECTORY_INDEX, tableStart, tableSize);
}
