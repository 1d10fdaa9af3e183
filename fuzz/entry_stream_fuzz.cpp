// libFuzzer target: entry streaming with any record fields, buffer size and receiver failure over any file bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "install_path_model.h"
#include "package/entry_stream.h"

// The input: dataOffset, dataSize and reserved0 (4 bytes each); a byte whose low bit sets the tag (otherwise
// reserved1 is the rest of it, a stray small number); a byte whose high bit takes zlib's CRC in place of the
// folded one and whose low bits are the piece the receiver refuses (0: none); the buffer size less one; then
// the file.
#define CONTROL_SIZE 15

struct Receiver {
    const uint8_t *file;
    size_t fileSize;
    int32_t dataOffset;
    size_t received;
    size_t bufferSize;
    unsigned pieces;
    unsigned refusePiece;
};

static int Receive(void *context, const unsigned char *piece, size_t size)
{
    Receiver *receiver = (Receiver *)context;
    // Only bytes that the file holds, at the entry's place, in order, in pieces the buffer can hold.
    REQUIRE(size > 0 && size <= receiver->bufferSize);
    REQUIRE(receiver->dataOffset >= 0);
    REQUIRE((uint64_t)receiver->dataOffset + receiver->received + size <= receiver->fileSize);
    REQUIRE(memcmp(piece, receiver->file + receiver->dataOffset + receiver->received, size) == 0);
    receiver->received += size;
    receiver->pieces++;
    return receiver->pieces != receiver->refusePiece;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < CONTROL_SIZE) return 0;
    EntryRecord record;
    memset(&record, 0, sizeof record);
    record.dataOffset = ReadLe32(data);
    record.dataSize = ReadLe32(data + 4);
    record.reserved0 = ReadLe32(data + 8);
    record.reserved1 = (data[12] & 1) ? ENTRY_CHECKSUM_TAG_CRC32 : (int32_t)(data[12] >> 1);
    const uint8_t *file = data + CONTROL_SIZE;
    size_t fileSize = size - CONTROL_SIZE;
    LimitEntryCrc32Path((data[13] & 0x80) ? EntryCrc32Zlib : EntryCrc32Wide);
    unsigned refusePiece = data[13] & 0x7F;
    size_t bufferSize = 1 + (size_t)data[14];

    static unsigned char noBytes[1];
    FILE *stream = fmemopen(fileSize > 0 ? (void *)file : (void *)noBytes, fileSize, "rb");
    REQUIRE(stream != NULL);
    // Exactly the buffer's size, so that the sanitizer sees any write past it.
    unsigned char *buffer = (unsigned char *)malloc(bufferSize);
    REQUIRE(buffer != NULL);
    Receiver receiver = {file, fileSize, record.dataOffset, 0, bufferSize, 0, refusePiece};
    int result = StreamEntry(stream, &record, buffer, bufferSize, Receive, &receiver);
    free(buffer);
    fclose(stream);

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
        bool tagged = EntryHasChecksum(&record);
        uint32_t crc = (uint32_t)crc32(0L, file + record.dataOffset, (uInt)record.dataSize);
        REQUIRE((result == EntryChecksumMismatch) == (tagged && crc != (uint32_t)record.reserved0));
        break;
    }
    default:
        REQUIRE(!"StreamEntry gave a result outside its set");
    }
    // A span that the file holds is streamed to its end unless the receiver refused a piece.
    if (inside && !refused) REQUIRE(result == EntryStreamed || result == EntryChecksumMismatch);
    return 0;
}
