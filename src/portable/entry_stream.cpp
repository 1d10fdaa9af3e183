// Entry streaming: one caller-owned buffer reused for every piece, the CRC-32 computed while the bytes pass, and a
// deflated entry inflated, an LZMA entry decoded, through the same buffer.
#include "entry_stream.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include "lzma_chain.h"
#include "lzma_sdk.h"

// The share of the buffer that takes a compressed entry's stored bytes: neither deflate nor LZMA shrinks plug-ins
// much below a quarter, so an eighth keeps the decoder fed while most of the buffer takes its output.
#define STORED_INPUT_SHARE 8

// A compressed entry needs a byte of buffer for stored bytes and one for decoded ones at the least.
#define SMALLEST_SPLIT_BUFFER 2

// The bytes of a buffer of bufferSize (at least SMALLEST_SPLIT_BUFFER) that take the stored bytes; the rest takes the
// output.
static size_t StoredInputSize(size_t bufferSize)
{
    return bufferSize / STORED_INPUT_SHARE > 0 ? bufferSize / STORED_INPUT_SHARE : 1;
}

// Reads a compressed entry's prefix of prefixSize bytes into prefix and its recorded size into *size: EntryStreamed,
// EntryNothingToStream for a buffer of bufferSize below smallestBuffer, too small to split between stored and decoded
// bytes,
// EntryUnreadable, EntryStreamDamaged when dataSize leaves no room for a stream after the prefix, or EntryWrongSize
// for a size outside 1 to MAX_ENTRY_SIZE.
static int ReadPrefix(FILE *source, const EntryRecord *record, size_t bufferSize, size_t smallestBuffer,
                      unsigned char *prefix, size_t prefixSize, int32_t *size)
{
    if (bufferSize < smallestBuffer) return EntryNothingToStream;
    if ((int64_t)record->dataSize <= (int64_t)prefixSize) return EntryStreamDamaged;
    if (record->dataOffset < 0 || fseek(source, record->dataOffset, SEEK_SET) != 0 ||
        fread(prefix, 1, prefixSize, source) != prefixSize)
        return EntryUnreadable;
    // Read unsigned, so that a size of 2 GiB or more is refused here and never reaches a signed count.
    uint32_t recorded = (uint32_t)ReadLe32(prefix + DEFLATED_SIZE_AT);
    if (recorded == 0 || recorded > (uint32_t)MAX_ENTRY_SIZE) return EntryWrongSize;
    *size = (int32_t)recorded;
    return EntryStreamed;
}

int ReadCompressedSize(FILE *source, const EntryRecord *record, int32_t *size)
{
    unsigned char prefix[LZMA_PREFIX_SIZE];
    const EntryKindRow *kind = EntryKindOf(record);
    return kind->coding != EntryCodingStored && ReadPrefix(source, record, SMALLEST_SPLIT_BUFFER, SMALLEST_SPLIT_BUFFER,
                                                           prefix, (size_t)kind->prefixSize, size) == EntryStreamed;
}

// Streams a stored entry's bytes as they are.
static int StreamStored(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                        EntryPieceReceiver receive, void *context)
{
    if (fseek(source, record->dataOffset, SEEK_SET) != 0) return EntryUnreadable;
    int checked = EntryKindOf(record)->checksummed;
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

// Hands on a piece of decoded output after adding it to the CRC-32 and counting it off what is left; 0 when the
// receiver could not take it.
static int HandOn(const unsigned char *piece, size_t size, uint32_t *crc, size_t *outputLeft,
                  EntryPieceReceiver receive, void *context)
{
    *crc = EntryCrc32(*crc, piece, size);
    *outputLeft -= size;
    return receive == NULL || receive(context, piece, size);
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
    if (produced > 0 && !HandOn(output, produced, &inflation->crc, &inflation->outputLeft, receive, context))
        return EntryNotTakenOn;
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
    int32_t inflatedSize = 0;
    unsigned char prefixBytes[DEFLATED_PREFIX_SIZE];
    int prefix =
        ReadPrefix(source, record, bufferSize, SMALLEST_SPLIT_BUFFER, prefixBytes, sizeof prefixBytes, &inflatedSize);
    if (prefix != EntryStreamed) return prefix;
    size_t inputSize = StoredInputSize(bufferSize);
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

// The LZMA decoder's tables and dictionary come from the heap, allocated when an entry starts and freed when it ends.
static void *LzmaAllocate(void *, size_t size)
{
    return malloc(size);
}

static void LzmaRelease(void *, void *address)
{
    free(address);
}

static ISzAlloc lzmaAllocator = {LzmaAllocate, LzmaRelease};

int CheckLzmaProperties(const unsigned char *prefix)
{
    unsigned properties = prefix[LZMA_PROPERTIES_AT];
    uint32_t dictionary = (uint32_t)ReadLe32(prefix + LZMA_DICTIONARY_AT);
    if (properties > LZMA_MAX_PROPERTIES_BYTE) return EntryPropertiesRefused;
    unsigned lc = properties % 9;
    unsigned lp = properties / 9 % 5;
    if (lc + lp > LZMA_MAX_LITERAL_BITS) return EntryPropertiesRefused;
    if (dictionary < LZMA_MIN_DICTIONARY_SIZE || dictionary > LZMA_MAX_DICTIONARY_SIZE ||
        dictionary % LZMA_DICTIONARY_STEP != 0)
        return EntryPropertiesRefused;
    return EntryStreamed;
}

// Where an LZMA decoding stands: the stored bytes not yet read, those read but not yet taken by the decoder, and the
// bytes not yet handed on; for a filtered entry, the filter and the decoded bytes that wait for the next piece.
struct LzmaDecoding {
    CLzmaDec decoder;
    size_t storedLeft;
    const unsigned char *input;
    size_t inputLeft;
    size_t outputLeft;
    uint32_t crc;
    int wantsInput; // the last call took every stored byte read so far and asked for more
    int filtered;
    X86Filter filter;
    unsigned char *unfiltered; // the buffer's part after the stored bytes, where the filter is undone
    size_t held;               // decoded bytes at its start that wait for the next piece, at most X86_FILTER_HELD_BACK
};

// Hands on a decoded piece: as it is, or for a filtered entry after the bytes that waited, with the filter undone on
// every byte that it can finish; 0 when the receiver could not take it.
static int HandOnDecoded(LzmaDecoding *decoding, const unsigned char *piece, size_t size, EntryPieceReceiver receive,
                         void *context)
{
    if (!decoding->filtered) return HandOn(piece, size, &decoding->crc, &decoding->outputLeft, receive, context);
    unsigned char *bytes = decoding->unfiltered;
    memcpy(bytes + decoding->held, piece, size);
    size_t whole = decoding->held + size;
    size_t final = X86FilterDecode(&decoding->filter, bytes, whole);
    decoding->held = whole - final;
    if (final > 0 && !HandOn(bytes, final, &decoding->crc, &decoding->outputLeft, receive, context)) return 0;
    memmove(bytes, bytes + final, decoding->held);
    return 1;
}

// At the end mark, the bytes that waited are the file's last, which the filter leaves as they are.
static int HandOnHeld(LzmaDecoding *decoding, EntryPieceReceiver receive, void *context)
{
    size_t held = decoding->held;
    decoding->held = 0;
    return held == 0 || HandOn(decoding->unfiltered, held, &decoding->crc, &decoding->outputLeft, receive, context);
}

// One step: fills the input when the decoder has taken it all and asks for more, decodes into the dictionary up to
// outputSize bytes less those that wait (or, once the recorded size is decoded, one byte more, which only a stream
// too long gives: one that ends there gives its end mark) and hands on what came out. 0 while the stream goes on,
// else its result. A stream too long is refused without the bytes that wait: they would need the ones after them.
static int LzmaStep(FILE *source, LzmaDecoding *decoding, unsigned char *input, size_t inputSize, size_t outputSize,
                    EntryPieceReceiver receive, void *context)
{
    CLzmaDec *decoder = &decoding->decoder;
    // As for deflate, read only once the decoder asks: it may have more to give from what it holds.
    if (decoding->inputLeft == 0 && decoding->storedLeft > 0 && decoding->wantsInput) {
        size_t piece = decoding->storedLeft < inputSize ? decoding->storedLeft : inputSize;
        if (fread(input, 1, piece, source) != piece) return EntryUnreadable;
        decoding->storedLeft -= piece;
        decoding->input = input;
        decoding->inputLeft = piece;
    }
    // The dictionary is a ring: once full, it goes on from its start.
    if (decoder->dicPos == decoder->dicBufSize) decoder->dicPos = 0;
    size_t start = decoder->dicPos;
    size_t decodedLeft = decoding->outputLeft - decoding->held;
    size_t room = outputSize - decoding->held;
    if (room > decodedLeft) room = decodedLeft;
    if (room > decoder->dicBufSize - start) room = decoder->dicBufSize - start;
    SizeT taken = decoding->inputLeft;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    SRes decoded = LzmaDec_DecodeToDic(decoder, start + (decodedLeft > 0 ? room : 1), decoding->input, &taken,
                                       LZMA_FINISH_ANY, &status);
    decoding->input += taken;
    decoding->inputLeft -= taken;
    size_t produced = decoder->dicPos - start;
    if (decodedLeft == 0 && produced > 0) return EntryWrongSize;
    if (produced > 0 && !HandOnDecoded(decoding, decoder->dic + start, produced, receive, context))
        return EntryNotTakenOn;
    if (decoded != SZ_OK) return EntryStreamDamaged;
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
        if (!HandOnHeld(decoding, receive, context)) return EntryNotTakenOn;
        if (decoding->outputLeft > 0) return EntryWrongSize;
        if (decoding->inputLeft > 0 || decoding->storedLeft > 0) return EntryStreamDamaged;
        return EntryStreamed;
    }
    decoding->wantsInput = status == LZMA_STATUS_NEEDS_MORE_INPUT;
    // The stored bytes ran out before the end mark.
    if (decoding->wantsInput && decoding->storedLeft == 0) return EntryStreamDamaged;
    return 0;
}

// Decodes an LZMA entry: the recorded size and the properties are checked before a byte is decoded, and the size
// bounds the output. The dictionary is allocated no larger than the recorded size and one byte, the most that is
// ever decoded, so a small entry that names a large dictionary costs no more memory than its own size.
// window, when not NULL, is the caller's dictionary of windowSize bytes: used where it holds the recorded size and one
// byte, so that the whole output stays in it.
static int StreamLzma(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                      EntryPieceReceiver receive, void *context, unsigned char *window = NULL, size_t windowSize = 0)
{
    int32_t decodedSize = 0;
    unsigned char prefix[LZMA_PREFIX_SIZE];
    int filtered = EntryKindOf(record)->x86Filtered;
    int result = ReadPrefix(source, record, bufferSize, filtered ? SMALLEST_FILTERED_BUFFER : SMALLEST_SPLIT_BUFFER,
                            prefix, sizeof prefix, &decodedSize);
    if (result == EntryStreamed) result = CheckLzmaProperties(prefix);
    if (result != EntryStreamed) return result;
    size_t inputSize = StoredInputSize(bufferSize);
    uint32_t dictionary = (uint32_t)ReadLe32(prefix + LZMA_DICTIONARY_AT);

    LzmaDecoding decoding;
    memset(&decoding, 0, sizeof decoding);
    LzmaDec_Construct(&decoding.decoder);
    decoding.storedLeft = (size_t)record->dataSize - LZMA_PREFIX_SIZE;
    decoding.outputLeft = (size_t)decodedSize;
    decoding.wantsInput = 1;
    decoding.filtered = filtered;
    decoding.unfiltered = buffer + inputSize;
    X86FilterStart(&decoding.filter);
    int ownWindow = window == NULL || windowSize < (size_t)decodedSize + 1;
    size_t size = (uint64_t)decodedSize + 1 < dictionary ? (size_t)decodedSize + 1 : (size_t)dictionary;
    if (LzmaDec_AllocateProbs(&decoding.decoder, prefix + LZMA_PROPERTIES_AT, LZMA_PROPERTIES_SIZE,
                              &lzmaAllocator) != SZ_OK)
        return EntryNoMemory;
    decoding.decoder.dic = ownWindow ? (Byte *)malloc(size) : window;
    decoding.decoder.dicBufSize = ownWindow ? size : windowSize;
    result = decoding.decoder.dic != NULL ? 0 : EntryNoMemory;
    if (result == 0) LzmaDec_Init(&decoding.decoder);
    while (result == 0)
        result = LzmaStep(source, &decoding, buffer, inputSize, bufferSize - inputSize, receive, context);
    if (ownWindow) free(decoding.decoder.dic);
    LzmaDec_FreeProbs(&decoding.decoder, &lzmaAllocator);
    if (result == EntryStreamed && decoding.crc != (uint32_t)record->reserved0) return EntryChecksumMismatch;
    return result;
}

int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context)
{
    if (record->dataSize <= 0 || buffer == NULL || bufferSize == 0) return EntryNothingToStream;
    if (record->dataOffset < 0) return EntryUnreadable;
    switch (EntryKindOf(record)->coding) {
    case EntryCodingStored: return StreamStored(source, record, buffer, bufferSize, receive, context);
    case EntryCodingDeflate: return StreamDeflated(source, record, buffer, bufferSize, receive, context);
    case EntryCodingLzma: return StreamLzma(source, record, buffer, bufferSize, receive, context);
    // Alone, a chained entry decodes only where it starts its chain.
    case EntryCodingLzmaChained: return StreamChainedEntry(source, record, 1, 0, NULL, buffer, bufferSize, receive, context);
    }
    return EntryStreamDamaged;
}

int DecodeLzmaEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                    unsigned char *output, size_t outputSize)
{
    if (EntryKindOf(record)->coding != EntryCodingLzma || record->dataSize <= 0 || buffer == NULL || bufferSize == 0) return EntryNothingToStream;
    if (record->dataOffset < 0) return EntryUnreadable;
    int32_t decodedSize = 0;
    int sized = ReadCompressedSize(source, record, &decodedSize);
    if (sized && (output == NULL || outputSize < (size_t)decodedSize + 1)) return EntryNothingToStream;
    // A size that cannot be read is refused as streaming refuses it.
    int result = StreamLzma(source, record, buffer, bufferSize, NULL, NULL, sized ? output : NULL, outputSize);
    if (!sized || result != EntryStreamed) return result == EntryStreamed ? EntryWrongSize : result;
    // The dictionary holds the bytes as the filter left them; the decoder is done with them, so the filter is undone
    // in place, and the result checked once more against the CRC-32 that the stream's pieces matched.
    if (EntryKindOf(record)->x86Filtered) {
        X86Filter filter;
        X86FilterStart(&filter);
        X86FilterDecode(&filter, output, (size_t)decodedSize);
    }
    if (EntryCrc32(0, output, (size_t)decodedSize) != (uint32_t)record->reserved0) return EntryChecksumMismatch;
    return EntryStreamed;
}
