// Streams one entry's bytes out of the package in pieces, inflating a deflated one, and checks its CRC-32;
// portable, so it is fuzzed natively.
#ifndef ENTRY_STREAM_H
#define ENTRY_STREAM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include "entry_crc32.h"
#include "package_format.h"

enum EntryStreamResult {
    EntryStreamed = 1,       // every byte was read and handed on, and a carried checksum matched
    EntryUnreadable,         // the seek failed or the file ended inside the entry
    EntryNotTakenOn,         // the receiver could not take a piece
    EntryChecksumMismatch,   // every byte arrived, but not the bytes that the package vouched for
    EntryNothingToStream,    // dataSize is zero or below, or there is no buffer (or, for a deflated entry, one byte)
    EntryStreamDamaged,      // a deflated entry's stream is not deflate, ends early, or has data after its end
    EntryWrongSize,          // a deflated entry inflates to more or fewer bytes than it records, or records
                             // a size outside 1 to MAX_ENTRY_SIZE
    EntryNoMemory            // the inflater's state cannot be allocated
};

// 1 when the entry's reserved fields carry our CRC-32, of stored or of deflated bytes; entries of other
// writers (zeros) carry none.
int EntryHasChecksum(const EntryRecord *record);

// 1 when the entry's bytes are deflated and led by the inflated size.
int EntryIsDeflated(const EntryRecord *record);

// The size that a deflated entry records for its inflated bytes, read from source; 1 when it could be read and
// lies in 1 to MAX_ENTRY_SIZE, else 0 (*size untouched). Leaves the stream at the deflate stream.
int ReadDeflatedSize(FILE *source, const EntryRecord *record, int32_t *size);

// Text that every program able to inflate deflated entries carries in its image, so that the builder can tell an
// installer that reads them from an earlier one, which would install the stored bytes as they are.
extern const char kDeflatedEntriesMark[];

// Receives each piece in file order; returns 1 to go on, 0 when the piece could not be taken.
typedef int (*EntryPieceReceiver)(void *context, const unsigned char *piece, size_t size);

// Reads the entry's dataSize bytes from dataOffset of source through buffer, at most bufferSize bytes at a time,
// and hands every piece to receive (which may be NULL, to check only). A deflated entry is inflated on the way:
// an eighth of the buffer takes the stored bytes, the rest the inflated ones, so memory does not grow with the
// entry, and no more than the recorded size is ever handed on. When the entry carries a checksum the CRC is
// computed on the way and compared after the last piece, so a mismatch is reported only once every piece has
// gone to the receiver: the receiver must be able to take back what it was given.
int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context);

#endif
