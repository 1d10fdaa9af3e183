// Walks a Windows program's file header (PE) from a stream, every position checked: for the reader of a signed setup
// file and for the builder's check of its stub.
#ifndef EXECUTABLE_HEADER_H
#define EXECUTABLE_HEADER_H

#include <stdint.h>
#include <stdio.h>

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
