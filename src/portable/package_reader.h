// Parses a package from a stream or a file; portable C/C++ only, so it can be tested and fuzzed anywhere.
#ifndef PACKAGE_READER_H
#define PACKAGE_READER_H

#include <stdio.h>
#include "package_format.h"

enum PackageReadResult {
    PackageLoaded = 1,      // header and every record read and checked
    PackageUnreadable,      // the file cannot be opened
    PackageEmpty,           // no package end: no mark before another version (the installer alone, or a file
                            // cut short), a file too short for a trailer, or a trailer that counts no entry
    PackageWrongVersion,    // the mark "KDZ" in its place and a formatVersion that is not "1.0"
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

// 1 when size bytes from offset lie before end (the package end, or a file's size); both bounds in 64 bits, so
// that a huge offset plus a huge size cannot wrap around.
int SpanInsideFile(int32_t offset, int64_t size, long end);

// Where the package ends: at the end of the file, or, in a signed file whose certificate table ends the file,
// where that table begins less the zero bytes (at most SIGNING_MAX_PADDING) that signing put before it.
// -1 when the file cannot be measured. Every piece of the package must lie before this end.
long PackageEnd(FILE *stream);

// Reads the TRAILER_SIZE bytes before the package end, which it reports. 1 when they could be read, 0 for a
// file that cannot be measured or ends too early for a trailer.
int ReadPackageTrailer(FILE *stream, PackageTrailer *trailer, long *packageEnd);

// On PackageLoaded, *records holds *recordCount records allocated with malloc, owned by the caller;
// on any other result nothing is allocated and the outputs are left as they were.
PackageReadResult ReadPackageStream(FILE *stream, PackageHeader *header, EntryRecord **records, int32_t *recordCount);
PackageReadResult ReadPackageFile(const char *path, PackageHeader *header, EntryRecord **records, int32_t *recordCount);

// The code page that a loaded header records after its version (VERSION_CODE_PAGE_RECORD_AT), or 0 when it records
// none: a package of an older builder, whose bytes there are zeros or its version's own text, or a record that
// names no ANSI code page, which no builder writes.
unsigned RecordedCodePage(const PackageHeader *header);

#endif
