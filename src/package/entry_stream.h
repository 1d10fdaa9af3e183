// Streams one entry's bytes out of the package in pieces and checks its CRC-32; portable, so it is fuzzed natively.
#ifndef ENTRY_STREAM_H
#define ENTRY_STREAM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <atomic>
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

// The CRC-32 of size bytes, continuing from crc (0 to start); zlib's crc32 over pieces of any size.
uint32_t EntryCrc32(uint32_t crc, const unsigned char *bytes, size_t size);

// How the CRC worker and the streaming thread wait for each other. sleep returns once wake has been called
// since it last returned (or for no reason), as an auto-reset event or a binary semaphore does; yield gives the
// processor to another thread that is ready, for where the two threads share one.
struct CrcWorkerWaits {
    void (*sleep)(void *context);
    void (*wake)(void *context);
    void (*yield)(void);
    void *context;
};

// A thread that takes the CRC-32 of one piece while the streaming thread hands the piece on and reads the next,
// so a checked entry costs little more than an unchecked one where a second processor is free. The platform
// starts a thread on RunCrcWorker and supplies the waits; pieces are counted from the start, and the counts
// wrap, so they are compared by their difference. Piece n lives in half n % 2 of the caller's buffer.
struct CrcWorker {
    explicit CrcWorker(const CrcWorkerWaits &waits) : waits(waits) {}
    const CrcWorkerWaits waits;
    std::atomic<uint32_t> handed{0}; // pieces handed over; written by the streaming thread only
    std::atomic<uint32_t> summed{0}; // pieces whose CRC is in crc; written by the worker only
    std::atomic<bool> sleeping{false};
    std::atomic<bool> stopping{false};
    // A half's piece: set before handed counts it, read by the worker after it sees the count.
    const unsigned char *piece[2] = {NULL, NULL};
    size_t pieceSize[2] = {0, 0};
    bool firstOfEntry[2] = {false, false};
    uint32_t crc = 0; // the entry's CRC so far; the streaming thread reads it once summed == handed
};

// The worker thread's body: sums the pieces handed over until it is asked to stop.
void RunCrcWorker(CrcWorker *worker);
// Asks RunCrcWorker to return, only between two StreamEntry calls; the platform then waits for its thread.
void AskCrcWorkerToStop(CrcWorker *worker);

// Receives each piece in file order; returns 1 to go on, 0 when the piece could not be taken.
typedef int (*EntryPieceReceiver)(void *context, const unsigned char *piece, size_t size);

// Reads the entry's dataSize bytes from dataOffset of source through buffer, bufferSize bytes at a time,
// and hands every piece to receive (which may be NULL, to check only). When the entry carries a checksum
// the CRC is computed on the way and compared after the last piece, so a mismatch is reported only once
// every piece has gone to the receiver: the receiver must be able to take back what it was given.
// With a worker (may be NULL), a checked entry larger than half the buffer is read into the buffer's two
// halves in turn, and the worker sums one half while the other is filled; the worker is idle again on return.
int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context, CrcWorker *worker);

#endif
