// libFuzzer target: entry streaming with any record fields, buffer size and receiver failure over any file bytes,
// stored, deflated or LZMA (through the x86 branch filter or not).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "deflated_entry_model.h"
#include "install_path_model.h"
#include "lzma_entry_model.h"
#include "portable/entry_stream.h"

// The input: dataOffset, dataSize and reserved0 (4 bytes each); a byte that picks reserved1: with its low bit set,
// the third bit chooses the LZMA tag (the fourth its filtered form), else the second the deflated tag over the CRC-32
// one, and without it reserved1
// is the rest of the byte, a stray small number; a byte whose high bit takes zlib's CRC in place of the folded one and whose low bits are
// the piece the receiver refuses (0: none); the buffer size less one; then the file.
#define CONTROL_SIZE 15
#define CONTROL_TAGGED 1
#define CONTROL_DEFLATED 2
#define CONTROL_LZMA 4
#define CONTROL_X86_FILTERED 8

// A compressed entry of a few KiB can claim, and decode to, many MiB; handed on in pieces of a byte or two that
// would take minutes. Inputs past these bounds are left out: the streaming treats every size alike.
#define MOST_INFLATED_BYTES ((size_t)16 << 20)
#define MOST_INFLATED_PIECES ((size_t)1 << 18)

struct Receiver {
    const unsigned char *expected; // the bytes the pieces must be, in order
    size_t expectedSize;
    const unsigned char *buffer; // NULL: the pieces come from elsewhere (an LZMA decoder's dictionary)
    size_t bufferSize;
    size_t largestPiece;
    size_t received;
    unsigned pieces;
    unsigned refusePiece;
};

static int Receive(void *context, const unsigned char *piece, size_t size)
{
    Receiver *receiver = (Receiver *)context;
    // Only the expected bytes, in order, in pieces that the caller's buffer holds.
    REQUIRE(size > 0 && size <= receiver->largestPiece);
    if (receiver->buffer != NULL)
        REQUIRE(piece >= receiver->buffer && piece + size <= receiver->buffer + receiver->bufferSize);
    REQUIRE(receiver->received + size <= receiver->expectedSize);
    REQUIRE(memcmp(piece, receiver->expected + receiver->received, size) == 0);
    receiver->received += size;
    receiver->pieces++;
    return receiver->pieces != receiver->refusePiece;
}

// The stored entry's verdict, from the span and a CRC taken here in one call.
static void CheckStored(const uint8_t *file, size_t fileSize, const EntryRecord &record, const Receiver &receiver,
                        int result)
{
    bool inside = record.dataSize > 0 && record.dataOffset >= 0 &&
                  (uint64_t)record.dataOffset + (uint64_t)record.dataSize <= fileSize;
    bool refused = receiver.refusePiece != 0 && receiver.pieces == receiver.refusePiece;
    switch (result) {
    case EntryNothingToStream:
        REQUIRE(record.dataSize <= 0 && receiver.pieces == 0);
        break;
    case EntryUnreadable:
        REQUIRE(record.dataSize > 0 && !inside && !refused);
        break;
    case EntryNotTakenOn:
        REQUIRE(refused);
        break;
    case EntryStreamed:
    case EntryChecksumMismatch: {
        REQUIRE(inside && !refused && receiver.received == (size_t)record.dataSize);
        bool tagged = EntryKindOf(&record)->checksummed;
        uint32_t crc = (uint32_t)crc32(0L, file + record.dataOffset, (uInt)record.dataSize);
        REQUIRE((result == EntryChecksumMismatch) == (tagged && crc != (uint32_t)record.reserved0));
        break;
    }
    default:
        REQUIRE(!"StreamEntry gave a result outside the stored entry's set");
    }
    // A span that the file holds is streamed to its end unless the receiver refused a piece.
    if (inside && !refused) REQUIRE(result == EntryStreamed || result == EntryChecksumMismatch);
}

// --list reads a compressed entry's recorded size alone: the prefix's, when the entry holds a prefix and a stream
// and the size lies in 1 to MAX_ENTRY_SIZE, with the file left after the size.
static void CheckRecordedSize(FILE *stream, const uint8_t *file, size_t fileSize, const EntryRecord &record)
{
    int32_t size = -7;
    int read = ReadCompressedSize(stream, &record, &size);
    size_t prefixSize = EntryKindOf(&record)->coding == EntryCodingLzma ? LZMA_PREFIX_SIZE : DEFLATED_PREFIX_SIZE;
    bool prefixInside = record.dataSize > (int32_t)prefixSize && record.dataOffset >= 0 &&
                        (uint64_t)record.dataOffset + prefixSize <= fileSize;
    uint32_t recorded = prefixInside ? (uint32_t)ReadLe32(file + record.dataOffset + DEFLATED_SIZE_AT) : 0;
    bool inBounds = recorded >= 1 && recorded <= (uint32_t)MAX_ENTRY_SIZE;
    REQUIRE(read == (prefixInside && inBounds));
    REQUIRE(size == (read ? (int32_t)recorded : -7));
    if (read) REQUIRE(ftell(stream) == (long)(record.dataOffset + prefixSize));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < CONTROL_SIZE) return 0;
    EntryRecord record;
    memset(&record, 0, sizeof record);
    record.dataOffset = ReadLe32(data);
    record.dataSize = ReadLe32(data + 4);
    record.reserved0 = ReadLe32(data + 8);
    if (data[12] & CONTROL_TAGGED)
        record.reserved1 = (data[12] & CONTROL_LZMA) && (data[12] & CONTROL_X86_FILTERED)
                               ? ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32
                           : (data[12] & CONTROL_LZMA)     ? ENTRY_CHECKSUM_TAG_LZMA_CRC32
                           : (data[12] & CONTROL_DEFLATED) ? ENTRY_CHECKSUM_TAG_DEFLATED_CRC32
                                                           : ENTRY_CHECKSUM_TAG_CRC32;
    else
        record.reserved1 = (int32_t)(data[12] >> 1);
    const uint8_t *file = data + CONTROL_SIZE;
    size_t fileSize = size - CONTROL_SIZE;
    LimitEntryCrc32Path((data[13] & 0x80) ? EntryCrc32Zlib : EntryCrc32Wide);
    unsigned refusePiece = data[13] & 0x7F;
    size_t bufferSize = 1 + (size_t)data[14];

    bool deflated = EntryIsCompressed(&record);
    DeflatedOutcome model;
    memset(&model, 0, sizeof model);
    size_t largestPiece = bufferSize;
    if (deflated) {
        largestPiece = bufferSize - ModelStoredShare(bufferSize);
        size_t mostBytes = largestPiece * MOST_INFLATED_PIECES;
        if (mostBytes > MOST_INFLATED_BYTES) mostBytes = MOST_INFLATED_BYTES;
        if (!ModelCompressedEntry(file, fileSize, record, bufferSize, mostBytes, &model)) return 0;
    }

    static unsigned char noBytes[1];
    FILE *stream = fmemopen(fileSize > 0 ? (void *)file : (void *)noBytes, fileSize, "rb");
    REQUIRE(stream != NULL);
    if (deflated) CheckRecordedSize(stream, file, fileSize, record);
    // Exactly the buffer's size, so that the sanitizer sees any write past it.
    unsigned char *buffer = (unsigned char *)malloc(bufferSize);
    REQUIRE(buffer != NULL);
    Receiver receiver;
    memset(&receiver, 0, sizeof receiver);
    if (deflated) {
        receiver.expected = model.inflated;
        receiver.expectedSize = model.inflatedSize;
    } else if (record.dataOffset >= 0 && (uint64_t)record.dataOffset <= fileSize) {
        receiver.expected = file + record.dataOffset;
        receiver.expectedSize = fileSize - (size_t)record.dataOffset;
    }
    // A filtered LZMA entry's pieces are undone in the buffer; an unfiltered one's come from the dictionary.
    const EntryKindRow *kind = EntryKindOf(&record);
    receiver.buffer = kind->coding == EntryCodingLzma && !kind->x86Filtered ? NULL : buffer;
    receiver.bufferSize = bufferSize;
    receiver.largestPiece = largestPiece;
    receiver.refusePiece = refusePiece;
    int result = StreamEntry(stream, &record, buffer, bufferSize, Receive, &receiver);
    // Decoded whole into memory, as the installer's second decoder does, an LZMA entry meets the same verdict and
    // gives the same bytes.
    int32_t recorded = 0;
    if (kind->coding == EntryCodingLzma && !(receiver.refusePiece != 0 && receiver.pieces == receiver.refusePiece) &&
        ReadCompressedSize(stream, &record, &recorded) && (size_t)recorded <= MOST_INFLATED_BYTES) {
        unsigned char *whole = (unsigned char *)malloc((size_t)recorded + 1);
        REQUIRE(whole != NULL);
        int decoded = DecodeLzmaEntry(stream, &record, buffer, bufferSize, whole, (size_t)recorded + 1);
        if (decoded != result) fprintf(stderr, "DecodeLzmaEntry gave %d, StreamEntry %d\n", decoded, result);
        REQUIRE(decoded == result);
        if (decoded == EntryStreamed)
            REQUIRE(model.inflatedSize == (size_t)recorded && memcmp(whole, model.inflated, (size_t)recorded) == 0);
        free(whole);
    }
    free(buffer);
    fclose(stream);

    if (!deflated) {
        CheckStored(file, fileSize, record, receiver, result);
        return 0;
    }
    // A refused piece ends the stream with its own verdict, whatever else the entry holds; otherwise every
    // expected byte was handed on and the verdict is the model's.
    bool refused = receiver.refusePiece != 0 && receiver.pieces == receiver.refusePiece;
    if (refused) {
        REQUIRE(result == EntryNotTakenOn);
    } else {
        int matches = StreamingMatchesModel(record, model, result, receiver.received);
        if (!matches)
            fprintf(stderr, "StreamEntry gave %d after %zu bytes, the model %d after %zu\n", result, receiver.received,
                    model.result, model.inflatedSize);
        REQUIRE(matches);
    }
    FreeDeflatedOutcome(&model);
    return 0;
}
