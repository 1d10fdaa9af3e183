// Parses a package from a stream or a file; portable C/C++ only, so it can be tested and fuzzed anywhere.
#ifndef PACKAGE_READER_H
#define PACKAGE_READER_H

#include <stdio.h>
#include "package_format.h"

enum PackageReadResult {
    PackageLoaded = 1,      // header and every record read and checked
    PackageUnreadable,      // the file cannot be opened
    PackageEmpty,           // no package: entryCount 0 (or a file too short for a trailer)
    PackageWrongVersion,    // formatVersion is not "1.0"
    PackageDamaged,         // a count, size or position the file cannot hold
    PackageNoMemory         // the record array cannot be allocated
};

struct PackageTrailer {
    int32_t headerOffset;
    int32_t directoryOffset;
    int32_t entryCount;
    char magic[3];
    char formatVersion[3];
};

// 1 when size bytes from offset lie inside a file of fileSize bytes; both bounds in 64 bits, so that a huge
// offset plus a huge size cannot wrap around.
int SpanInsideFile(int32_t offset, int64_t size, long fileSize);

// Reads the last TRAILER_SIZE bytes. 1 when they could be read, 0 for a file shorter than a trailer.
int ReadPackageTrailer(FILE *stream, PackageTrailer *trailer, long *fileSize);

// On PackageLoaded, *records holds *recordCount records allocated with malloc, owned by the caller;
// on any other result nothing is allocated and the outputs are left as they were.
int ReadPackageStream(FILE *stream, PackageHeader *header, EntryRecord **records, int32_t *recordCount);
int ReadPackageFile(const char *path, PackageHeader *header, EntryRecord **records, int32_t *recordCount);

#endif
