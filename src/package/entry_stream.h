// Streams one entry's bytes out of the package in pieces and checks its CRC-32; portable, so it is fuzzed natively.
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
    EntryNothingToStream     // dataSize is zero or below, or there is no buffer
};

// 1 when the entry's reserved fields carry our CRC-32; entries of other writers (zeros) carry none.
int EntryHasChecksum(const EntryRecord *record);

// Receives each piece in file order; returns 1 to go on, 0 when the piece could not be taken.
typedef int (*EntryPieceReceiver)(void *context, const unsigned char *piece, size_t size);

// Reads the entry's dataSize bytes from dataOffset of source through buffer, bufferSize bytes at a time,
// and hands every piece to receive (which may be NULL, to check only). When the entry carries a checksum
// the CRC is computed on the way and compared after the last piece, so a mismatch is reported only once
// every piece has gone to the receiver: the receiver must be able to take back what it was given.
int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context);

#endif
