// The kinds of entry a package holds, one row each: what its tag says of the bytes, and the names tools give it.
#ifndef ENTRY_KINDS_H
#define ENTRY_KINDS_H

#include <stdint.h>
#include "package_format.h"

// Every kind an entry's reserved1 can name. A switch over it names every value (no default), so that the compiler
// points at each place a new kind must reach.
enum EntryKind {
    EntryKindStored,           // zero or any number that is no tag: stored as it is, no checksum (other writers)
    EntryKindStoredChecked,    // CR32: stored as it is, reserved0 its CRC-32
    EntryKindDeflated,         // DF32
    EntryKindLzma,             // LZ32
    EntryKindLzmaX86,          // LX32
    EntryKindLzmaChained,      // CZ32
    EntryKindLzmaChainedX86    // CX32
};
#define ENTRY_KIND_COUNT 7

// How an entry's stored bytes give the file.
enum EntryCoding {
    EntryCodingStored,         // they are the file
    EntryCodingDeflate,        // the inflated size, then a raw deflate stream
    EntryCodingLzma,           // the LZMA prefix, then a stream of its own that ends with the end mark
    EntryCodingLzmaChained     // the LZMA prefix, then chunks of a stream that goes on from the entry before
};

struct EntryKindRow {
    EntryKind kind;
    int32_t tag;               // reserved1's value; 0 for the kind that carries none
    EntryCoding coding;
    int checksummed;           // reserved0 holds the CRC-32 of the file as installed
    int x86Filtered;           // the decoded bytes are the file through the x86 branch filter
    int32_t prefixSize;        // bytes before the stream: the recorded size (and the LZMA properties)
    const char *readersMark;   // the text every installer that reads the kind carries; NULL: every installer does
    const char *listMark;      // one character after the installed size in pxpack --list
    const char *listNote;      // the line that explains listMark under the listing; NULL for " "
    const char *compression;   // the "compression" of pxpack --list --json; NULL prints null
};

// Texts that every program able to inflate deflated (or decode LZMA, or LZMA chains) entries carries in its image,
// so that the builder can tell an installer that reads them from an earlier one, which would install the stored
// bytes as they are. Defined beside the table that every installer links, so the linker keeps them.
extern const char kDeflatedEntriesMark[];
extern const char kLzmaEntriesMark[];
extern const char kLzmaChainsMark[];

// The row of a record's reserved1: the kind its tag names, or EntryKindStored for any other value.
const EntryKindRow *EntryKindOf(const EntryRecord *record);

// The row of a kind.
const EntryKindRow *EntryKindRowOf(EntryKind kind);

// 1 when the entry's stored bytes are not the file it installs (deflated or LZMA of any kind).
int EntryIsCompressed(const EntryRecord *record);

#endif
