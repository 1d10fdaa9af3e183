// Walks a Windows program's file header (PE) from a stream, every position checked: for the reader of a signed setup
// file and for the builder's check of its stub.
#ifndef EXECUTABLE_HEADER_H
#define EXECUTABLE_HEADER_H

#include <stdint.h>
#include <stdio.h>

// The places of a program's file header: through them the reader of a signed setup file finds the certificate table,
// and the builder its stub's resources. All positions are in bytes.
#define PE_DOS_SIGNATURE_SIZE 2                 // "MZ" at the start of the file
#define PE_HEADER_POINTER_OFFSET 0x3C           // 32-bit position of the "PE\0\0" signature
#define PE_SIGNATURE_SIZE 4
#define PE_FILE_HEADER_SIZE 20                  // follows the signature
#define PE_OPTIONAL_HEADER_SIZE_FIELD 16        // 16-bit size of the optional header, within the file header
#define PE_OPTIONAL_MAGIC_SIZE 2                // first field of the optional header
#define PE32_OPTIONAL_MAGIC 0x10B
#define PE32_PLUS_OPTIONAL_MAGIC 0x20B
#define PE32_DIRECTORY_COUNT_OFFSET 92          // 32-bit number of data directories, within the optional header
#define PE32_PLUS_DIRECTORY_COUNT_OFFSET 108
#define PE32_DIRECTORIES_OFFSET 96              // the data directories, within the optional header
#define PE32_PLUS_DIRECTORIES_OFFSET 112
#define PE_DIRECTORY_SIZE 8                     // 32-bit position (a file position for this one) and 32-bit size
#define PE_RESOURCE_DIRECTORY_INDEX 2           // the resources
#define PE_SECURITY_DIRECTORY_INDEX 4           // the certificate table
// The section headers follow the optional header.
#define PE_SECTION_COUNT_FIELD 2                // 16-bit number of sections, within the file header
#define PE_SECTION_HEADER_SIZE 40
#define PE_SECTION_VIRTUAL_SIZE_AT 8
#define PE_SECTION_VIRTUAL_ADDRESS_AT 12
#define PE_SECTION_RAW_SIZE_AT 16
#define PE_SECTION_RAW_POSITION_AT 20

// The resources: a directory of entries (by name, then by id), each naming its data or a directory below it.
#define RESOURCE_DIRECTORY_SIZE 16         // a resource directory's fixed part; its entries follow
#define RESOURCE_NAMED_COUNT_AT 12
#define RESOURCE_ID_COUNT_AT 14
#define RESOURCE_ENTRY_SIZE 8              // name or id, then the position of the data or a subdirectory
#define RESOURCE_HIGH_BIT 0x80000000u      // set in a name: a string's position; in a position: a subdirectory
#define RESOURCE_TYPE_DIALOG 5

static const char kDosSignature[PE_DOS_SIGNATURE_SIZE] = {'M', 'Z'};
static const char kPeSignature[PE_SIGNATURE_SIZE] = {'P', 'E', '\0', '\0'};

// What the file header says about the rest: where the optional header lies, its kind, how many data directories and
// sections there are. Every field is read only where the fields before it place it.
struct ExecutableHeader {
    int64_t optionalHeader;  // file position of the optional header
    uint16_t optionalSize;   // its size as the file header states it; the section headers follow it
    uint16_t sectionCount;
    int is64Bit;             // PE32+ rather than PE32
    uint32_t directoryCount; // as the optional header states it
};

// A section: where its bytes lie in memory (relative to the image) and in the file.
struct ExecutableSection {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawPosition;
};

// Reads size bytes at an absolute position; 0 for a position the stream cannot seek to or a short read.
int ReadAt(FILE *stream, int64_t position, void *buffer, size_t size);

// 1 when the stream starts with a program's file header: "MZ", a pointer to "PE\0\0", a file header, an optional
// header of a known kind whose stated size holds the count of data directories. 0 otherwise.
int ReadExecutableHeader(FILE *stream, ExecutableHeader *header);

// The data directory at index: its position and size, unchecked against the file. 0 when the header has no such
// directory (beyond the count, or outside the optional header's stated size), cannot read it, or it is empty.
int ReadDataDirectory(FILE *stream, const ExecutableHeader *header, uint32_t index, uint32_t *position, uint32_t *size);

// The section header at index (below header->sectionCount); 0 when it cannot be read.
int ReadSectionHeader(FILE *stream, const ExecutableHeader *header, uint16_t index, ExecutableSection *section);

// The certificate table that code signing names: its file position and size, both unchecked against the file.
// 0 when the stream is no program or names no table.
int FindCertificateTable(FILE *stream, uint32_t *tableStart, uint32_t *tableSize);

#endif
