// What streaming a deflated entry must give, worked out apart from the streaming: zlib's inflate in one call over
// the stored bytes that reading the entry reaches, into a buffer bounded by the recorded size.
#ifndef DEFLATED_ENTRY_MODEL_H
#define DEFLATED_ENTRY_MODEL_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "install_path_model.h"
#include "portable/entry_stream.h"

// A deflate code of one bit for a match of 258 bytes and one of one bit for its distance: no stream gives more
// than this many bytes for each stored byte.
#define DEFLATE_MOST_BYTES_PER_STORED_BYTE 1032
// The streaming reads stored bytes into an eighth of the caller's buffer (at least one byte), each read whole or
// the entry unreadable; the rest of the buffer takes the inflated bytes.
#define MODEL_STORED_SHARE 8

struct DeflatedOutcome {
    int result;                 // what StreamEntry gives when the receiver takes every piece
    unsigned char *inflated;    // the bytes it hands on, in order; malloc'ed, freed by FreeDeflatedOutcome
    size_t inflatedSize;
    int nearInputEnd;           // an LZMA model that stopped inside the last symbol the stored bytes could hold
    int inputEndResult;         // and what running out of stored bytes there gives
};

inline size_t ModelStoredShare(size_t bufferSize)
{
    return bufferSize / MODEL_STORED_SHARE > 0 ? bufferSize / MODEL_STORED_SHARE : 1;
}

inline void FreeDeflatedOutcome(DeflatedOutcome *outcome)
{
    free(outcome->inflated);
    outcome->inflated = NULL;
    outcome->inflatedSize = 0;
}

// The verdicts given before a byte of a compressed entry's stream is decoded, for a prefix of prefixSize bytes that
// starts with the recorded size, through a buffer that must hold smallestBuffer bytes at least: 1 and outcome's result
// when one is given, else 0 and the size in *recorded.
inline int ModelBeforeTheStream(const uint8_t *file, size_t fileSize, const EntryRecord &record, size_t bufferSize,
                                size_t prefixSize, uint32_t *recorded, DeflatedOutcome *outcome,
                                size_t smallestBuffer = 2)
{
    memset(outcome, 0, sizeof *outcome);
    // A negative place is unreadable for any entry, before a buffer of one byte is too small to split.
    if (record.dataSize <= 0 || bufferSize == 0) outcome->result = EntryNothingToStream;
    else if (record.dataOffset < 0) outcome->result = EntryUnreadable;
    else if (bufferSize < smallestBuffer) outcome->result = EntryNothingToStream;
    else if ((size_t)record.dataSize <= prefixSize) outcome->result = EntryStreamDamaged;
    else if ((uint64_t)record.dataOffset + prefixSize > fileSize) outcome->result = EntryUnreadable;
    if (outcome->result != 0) return 1;
    *recorded = (uint32_t)ReadLe32(file + record.dataOffset + DEFLATED_SIZE_AT);
    if (*recorded >= 1 && *recorded <= (uint32_t)MAX_ENTRY_SIZE) return 0;
    outcome->result = EntryWrongSize;
    return 1;
}

// The verdict at a stream's end: too few bytes, then stored bytes after it, then the CRC.
inline int ModelEndVerdict(size_t produced, uint32_t recorded, size_t consumed, size_t storedSize,
                           const unsigned char *bytes, const EntryRecord &record)
{
    if (produced < recorded) return EntryWrongSize;
    if (consumed < storedSize) return EntryStreamDamaged;
    if ((uint32_t)crc32(0L, bytes, (uInt)produced) != (uint32_t)record.reserved0) return EntryChecksumMismatch;
    return EntryStreamed;
}

// Fills outcome for the deflated entry record over the file's bytes, streamed through a buffer of bufferSize.
// Returns 0, and nothing to free, when the entry would hand on more than mostBytes: such an input would only
// cost time. The faults count in the order the inflater meets them: inflating past the recorded size, a stream
// that is not deflate, the file's end (found a read at a time) or the stored bytes' end before the stream's;
// at the stream's end, too few bytes, then stored bytes after it, then the CRC.
inline int ModelDeflatedEntry(const uint8_t *file, size_t fileSize, const EntryRecord &record, size_t bufferSize,
                              size_t mostBytes, DeflatedOutcome *outcome)
{
    uint32_t recorded = 0;
    if (ModelBeforeTheStream(file, fileSize, record, bufferSize, DEFLATED_PREFIX_SIZE, &recorded, outcome)) return 1;
    uint64_t streamStart = (uint64_t)record.dataOffset + DEFLATED_STREAM_AT;
    size_t storedSize = (size_t)record.dataSize - DEFLATED_PREFIX_SIZE;
    size_t available = fileSize - (size_t)streamStart;
    int whole = available >= storedSize;
    size_t share = ModelStoredShare(bufferSize);
    // A cut file lets the streaming inflate only the reads that it fills whole.
    size_t readable = whole ? storedSize : available / share * share;

    uint64_t ratioBound = (uint64_t)DEFLATE_MOST_BYTES_PER_STORED_BYTE * readable;
    uint64_t capacity = recorded;
    if (ratioBound < capacity) capacity = ratioBound;
    if (mostBytes < capacity) capacity = mostBytes;
    capacity += 1; // one byte more than any bound shows which bound the stream passed
    unsigned char *inflated = (unsigned char *)malloc((size_t)capacity);
    REQUIRE(inflated != NULL);
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    REQUIRE(inflateInit2(&stream, DEFLATE_WINDOW_BITS) == Z_OK);
    stream.next_in = (Bytef *)(file + streamStart);
    stream.avail_in = (uInt)readable;
    stream.next_out = inflated;
    stream.avail_out = (uInt)capacity;
    int status = inflate(&stream, Z_NO_FLUSH);
    size_t produced = stream.total_out;
    size_t consumed = stream.total_in;
    inflateEnd(&stream);
    REQUIRE(status == Z_OK || status == Z_BUF_ERROR || status == Z_STREAM_END || status == Z_DATA_ERROR);

    outcome->inflated = inflated;
    outcome->inflatedSize = produced;
    if (produced > recorded) {
        outcome->inflatedSize = recorded;
        outcome->result = EntryWrongSize;
        return 1;
    }
    REQUIRE(produced <= ratioBound);
    if (produced > mostBytes) {
        FreeDeflatedOutcome(outcome);
        return 0;
    }
    if (status == Z_STREAM_END) {
        outcome->result = ModelEndVerdict(produced, recorded, consumed, storedSize, inflated, record);
    } else if (status == Z_DATA_ERROR) {
        outcome->result = EntryStreamDamaged;
    } else {
        // The output had room: every readable byte went in and the stream asks for more.
        REQUIRE(consumed == readable);
        outcome->result = whole ? EntryStreamDamaged : EntryUnreadable;
    }
    return 1;
}

#endif
