// Composes the pieces of a package (header, directory, trailer) for the builder; test fixtures build on it.
#ifndef PACKAGE_WRITER_H
#define PACKAGE_WRITER_H

#include <stdint.h>
#include <string>
#include <vector>
#include "../src/portable/entry_kinds.h"

struct WriterEntry {
    int32_t category;
    std::string name;  // the name under which the entry is installed
    int64_t size;      // bytes of the entry
    // How the bytes hold the file: its tag goes in reserved1, and checksum in reserved0 where the kind carries one
    // (else zero, as other writers leave both).
    EntryKind kind = EntryKindStored;
    uint32_t checksum = 0;    // the CRC-32 of the file as installed (of the decoded bytes when compressed)
};

// A setup file ends before this size: the package's positions are signed 32-bit.
#define MAX_SETUP_SIZE ((int64_t)INT32_MAX)

// Why a setup file cannot be made that large, in words for the author.
extern const char kSetupTooLarge[];

// Where the zero bytes that align the file's end go. Before the header, where a build that knows every size in
// advance puts them; after the entries' bytes, where a build that learns the sizes while it writes (deflating)
// can still put them. Readers find every piece by its position, so neither is ever read.
enum FillPlace { FillBeforeHeader, FillAfterEntries };

// Everything but the entries' bytes, laid out contiguously after a stub of stubSize bytes:
// stub, fill (zero bytes), header, entries' bytes in order, directory, trailer; or, with FillAfterEntries,
// stub, header, entries' bytes, fill, directory, trailer.
struct PackagePlan {
    int64_t fillSize;      // zero bytes between the stub and the header, so that the file ends on the alignment
    int32_t headerOffset;
    int32_t directoryOffset;
    std::vector<int32_t> dataOffsets;
    std::string header;    // HEADER_SIZE bytes
    std::string directory;
    std::string trailer;   // TRAILER_SIZE bytes
    int64_t totalSize;     // the size of the finished setup file
};

// 1 and a filled plan, or 0 and a one-line reason naming the bad value. Fixtures pass checkNames false
// to store names that a real package must never hold (empty, escaping). The finished file's size is a
// multiple of endAlignment: SIGNING_ALIGNMENT lets code signing append its table without padding.
// A codePage other than 0 is recorded after the version (VERSION_CODE_PAGE_RECORD_AT), which then has at most
// MAX_RECORDED_VERSION_LENGTH bytes; 0 writes no record, as older builders did.
int PlanPackage(int64_t stubSize, const std::string &name, const std::string &version,
                const std::vector<WriterEntry> &entries, PackagePlan *plan, std::string *error,
                bool checkNames = true, int32_t endAlignment = 1, FillPlace fillPlace = FillBeforeHeader,
                unsigned codePage = 0);

// Writes the record of codePage into a header of HEADER_SIZE bytes, over the end of its version field.
void WriteCodePageRecord(unsigned char *header, unsigned codePage);

// The directory records of the entries at the given data offsets, reserved fields as each entry asks.
std::string EncodeDirectory(const std::vector<WriterEntry> &entries, const std::vector<int32_t> &dataOffsets);

#endif
