// Entry streaming: one caller-owned buffer reused for every piece, the CRC-32 computed while the bytes pass, and a
// deflated entry inflated through the same buffer.
#include "entry_stream.h"

#include <string.h>
#include <zlib.h>

// The share of the buffer that takes a deflated entry's stored bytes: deflate rarely shrinks plug-ins below a
// quarter, so an eighth keeps the inflater fed while most of the buffer takes its output.
#define INFLATE_INPUT_SHARE 8

// Defined with external linkage in the object that holds the streaming, which every installer links, so the linker
// keeps it although nothing reads it: the builder looks for these bytes in the stub.
const char kDeflatedEntriesMark[] = "Pexolan installer: inflates entries tagged DF32";

int EntryHasChecksum(const EntryRecord *record)
{
    return record->reserved1 == ENTRY_CHECKSUM_TAG_CRC32 || record->reserved1 == ENTRY_CHECKSUM_TAG_DEFLATED_CRC32;
}

int EntryIsDeflated(const EntryRecord *record)
{
    return record->reserved1 == ENTRY_CHECKSUM_TAG_DEFLATED_CRC32;
}

// EntryStreamed with the recorded size of a deflated entry, EntryUnreadable, EntryStreamDamaged when dataSize
// leaves no room for a stream after the prefix, or EntryWrongSize for a size outside 1 to MAX_ENTRY_SIZE.
static int ReadRecordedSize(FILE *source, const EntryRecord *record, int32_t *size)
{
    if (record->dataSize <= DEFLATED_PREFIX_SIZE) return EntryStreamDamaged;
    unsigned char prefix[DEFLATED_PREFIX_SIZE];
    if (record->dataOffset < 0 || fseek(source, record->dataOffset, SEEK_SET) != 0 ||
        fread(prefix, 1, sizeof prefix, source) != sizeof prefix)
        return EntryUnreadable;
    // Read unsigned, so that a size of 2 GiB or more is refused here and never reaches a signed count.
    uint32_t recorded = (uint32_t)ReadLe32(prefix + DEFLATED_SIZE_AT);
    if (recorded == 0 || recorded > (uint32_t)MAX_ENTRY_SIZE) return EntryWrongSize;
    *size = (int32_t)recorded;
    return EntryStreamed;
}

int ReadDeflatedSize(FILE *source, const EntryRecord *record, int32_t *size)
{
    return ReadRecordedSize(source, record, size) == EntryStreamed;
}

// Streams a stored entry's bytes as they are.
static int StreamStored(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                        EntryPieceReceiver receive, void *context)
{
    if (fseek(source, record->dataOffset, SEEK_SET) != 0) return EntryUnreadable;
    int checked = EntryHasChecksum(record);
    uint32_t crc = 0;
    size_t left = (size_t)record->dataSize;
    while (left > 0) {
        size_t piece = left < bufferSize ? left : bufferSize;
        if (fread(buffer, 1, piece, source) != piece) return EntryUnreadable;
        if (checked) crc = EntryCrc32(crc, buffer, piece);
        if (receive != NULL && !receive(context, buffer, piece)) return EntryNotTakenOn;
        left -= piece;
    }
    if (checked && crc != (uint32_t)record->reserved0) return EntryChecksumMismatch;
    return EntryStreamed;
}

// Where an inflation stands: the stored bytes not yet read and the inflated bytes not yet handed on.
struct Inflation {
    z_stream stream;
    size_t storedLeft;
    size_t outputLeft;
    uint32_t crc;
    int wantsInput; // the last call stopped with room for output, so it took every stored byte read so far
};

// One step: fills the input when the inflater has taken it all and asks for more, inflates into output (or, once
// the recorded size is reached, into one spare byte, which only a stream too long can fill) and hands on what came
// out. 0 while the stream goes on, else its result.
static int InflateStep(FILE *source, Inflation *inflation, unsigned char *input, size_t inputSize,
                       unsigned char *output, size_t outputSize, EntryPieceReceiver receive, void *context)
{
    z_stream *stream = &inflation->stream;
    // Read only once the inflater asks: a call stopped by a full output may have more to give, up to the stream's
    // end, from what it holds. On a file cut inside the entry, reading ahead would give EntryUnreadable in place of
    // the verdict on those bytes, as the buffer's size happens to fall.
    if (stream->avail_in == 0 && inflation->storedLeft > 0 && inflation->wantsInput) {
        size_t piece = inflation->storedLeft < inputSize ? inflation->storedLeft : inputSize;
        if (fread(input, 1, piece, source) != piece) return EntryUnreadable;
        inflation->storedLeft -= piece;
        stream->next_in = input;
        stream->avail_in = (uInt)piece;
    }
    unsigned char spare;
    size_t room = inflation->outputLeft < outputSize ? inflation->outputLeft : outputSize;
    stream->next_out = room > 0 ? output : &spare;
    stream->avail_out = room > 0 ? (uInt)room : 1;
    int status = inflate(stream, Z_NO_FLUSH);
    if (room == 0 && stream->avail_out == 0) return EntryWrongSize;
    size_t produced = room > 0 ? room - stream->avail_out : 0;
    if (produced > 0) {
        inflation->crc = EntryCrc32(inflation->crc, output, produced);
        inflation->outputLeft -= produced;
        if (receive != NULL && !receive(context, output, produced)) return EntryNotTakenOn;
    }
    if (status == Z_STREAM_END) {
        if (inflation->outputLeft > 0) return EntryWrongSize;
        if (stream->avail_in > 0 || inflation->storedLeft > 0) return EntryStreamDamaged;
        return EntryStreamed;
    }
    if (status == Z_MEM_ERROR) return EntryNoMemory;
    inflation->wantsInput = stream->avail_out > 0;
    // No progress (Z_BUF_ERROR) needs the next stored bytes, or, when none are left, means that they ran out
    // before the end.
    if (status == Z_BUF_ERROR && stream->avail_in == 0 && inflation->storedLeft > 0) return 0;
    if (status != Z_OK) return EntryStreamDamaged;
    return 0;
}

// Inflates a deflated entry: the recorded size is checked before a byte is inflated, and bounds the output.
static int StreamDeflated(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                          EntryPieceReceiver receive, void *context)
{
    if (bufferSize < 2) return EntryNothingToStream;
    int32_t inflatedSize = 0;
    int prefix = ReadRecordedSize(source, record, &inflatedSize);
    if (prefix != EntryStreamed) return prefix;
    size_t inputSize = bufferSize / INFLATE_INPUT_SHARE > 0 ? bufferSize / INFLATE_INPUT_SHARE : 1;
    unsigned char *output = buffer + inputSize;
    size_t outputSize = bufferSize - inputSize;

    Inflation inflation;
    memset(&inflation, 0, sizeof inflation);
    inflation.storedLeft = (size_t)record->dataSize - DEFLATED_PREFIX_SIZE;
    inflation.outputLeft = (size_t)inflatedSize;
    inflation.wantsInput = 1;
    if (inflateInit2(&inflation.stream, DEFLATE_WINDOW_BITS) != Z_OK) return EntryNoMemory;
    int result = 0;
    while (result == 0)
        result = InflateStep(source, &inflation, buffer, inputSize, output, outputSize, receive, context);
    inflateEnd(&inflation.stream);
    if (result == EntryStreamed && inflation.crc != (uint32_t)record->reserved0) return EntryChecksumMismatch;
    return result;
}

int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context)
{
    if (record->dataSize <= 0 || buffer == NULL || bufferSize == 0) return EntryNothingToStream;
    if (record->dataOffset < 0) return EntryUnreadable;
    if (EntryIsDeflated(record)) return StreamDeflated(source, record, buffer, bufferSize, receive, context);
    return StreamStored(source, record, buffer, bufferSize, receive, context);
}
