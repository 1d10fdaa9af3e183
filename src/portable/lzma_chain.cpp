// LZMA chains: each entry's chunks, framed as LZMA2 frames them, decoded over the LZMA SDK's decoder with the
// dictionary that the chain's earlier entries left, and the state carried from one entry to the next.
#include "lzma_chain.h"

#include <stdlib.h>
#include <string.h>
#include "entry_crc32.h"
#include "lzma_sdk.h"
#include "x86_filter.h"

// The SDK defines it (LzmaDec.c) for decoders that frame chunks, but its header of this version does not declare it:
// it readies the decoder for a new chunk, emptying the dictionary and resetting the coder's state as asked.
extern "C" void LzmaDec_InitDicAndState(CLzmaDec *p, Bool initDic, Bool initState);

// As for a single LZMA entry: an eighth of the buffer takes the stored bytes, the rest the output.
#define CHAIN_STORED_INPUT_SHARE 8
#define CHAIN_SMALLEST_BUFFER 2
#define CHUNK_SIZE_FIELD 2 // a chunk's sizes are big-endian 16-bit numbers, each one less than the size

struct LzmaChain {
    CLzmaDec decoder;                               // its dic is the ring (or the caller's window), its probs the chain's
    unsigned char properties[LZMA_PROPERTIES_SIZE]; // the chain's properties byte and dictionary size
    int32_t next;                                   // the record decoded next without going back; -1 for none
    int started;                                    // a chain is under way: its first chunk emptied the dictionary
    int broken;                                     // an entry of the chain under way failed
    int needProperties;                             // the next LZMA chunk must name the properties
    int window;                                     // dic is the caller's window: never grown, never wrapped
};

int EntryIsChained(const EntryRecord *record)
{
    return EntryKindOf(record)->coding == EntryCodingLzmaChained;
}

static void *ChainAllocate(void *, size_t size)
{
    return malloc(size);
}

static void ChainRelease(void *, void *address)
{
    free(address);
}

static ISzAlloc chainAllocator = {ChainAllocate, ChainRelease};

LzmaChain *NewLzmaChain(void)
{
    LzmaChain *chain = (LzmaChain *)calloc(1, sizeof(LzmaChain));
    if (chain == NULL) return NULL;
    LzmaDec_Construct(&chain->decoder);
    chain->next = -1;
    return chain;
}

LzmaChain *NewLzmaChainInto(unsigned char *window, size_t windowSize)
{
    LzmaChain *chain = NewLzmaChain();
    if (chain == NULL) return NULL;
    chain->window = 1;
    chain->decoder.dic = window;
    chain->decoder.dicBufSize = windowSize;
    return chain;
}

void FreeLzmaChain(LzmaChain *chain)
{
    if (chain == NULL) return;
    if (!chain->window) free(chain->decoder.dic);
    LzmaDec_FreeProbs(&chain->decoder, &chainAllocator);
    free(chain);
}

int LzmaChainDecoded(const LzmaChain *chain, int32_t index)
{
    return chain != NULL && index >= 0 && chain->next == index + 1;
}

// The entry's stored bytes after its prefix, read through the buffer's input share as the decoding asks for them.
struct ChainInput {
    FILE *source;
    unsigned char *buffer;
    size_t bufferSize;
    const unsigned char *at; // the bytes read and not yet taken
    size_t left;
    size_t storedLeft;       // the entry's bytes not yet read
};

// The entry's bytes not yet taken.
static size_t InputRemaining(const ChainInput *input)
{
    return input->left + input->storedLeft;
}

// Reads the next stored bytes once every byte read has been taken; 0 when it could not.
static int FillInput(ChainInput *input)
{
    if (input->left > 0 || input->storedLeft == 0) return 1;
    size_t piece = input->storedLeft < input->bufferSize ? input->storedLeft : input->bufferSize;
    if (fread(input->buffer, 1, piece, input->source) != piece) return 0;
    input->storedLeft -= piece;
    input->at = input->buffer;
    input->left = piece;
    return 1;
}

// Takes count bytes of a chunk's header into bytes: EntryStreamed, EntryStreamDamaged when the entry ends first, or
// EntryUnreadable.
static int TakeHeader(ChainInput *input, unsigned char *bytes, size_t count)
{
    if (InputRemaining(input) < count) return EntryStreamDamaged;
    for (size_t i = 0; i < count; i++) {
        if (!FillInput(input)) return EntryUnreadable;
        bytes[i] = *input->at++;
        input->left--;
    }
    return EntryStreamed;
}

// Where one entry's output stands: the bytes not yet handed on, their CRC-32 so far, the receiver (NULL once it has
// refused a piece), and for a filtered entry the filter and the decoded bytes that wait for the next piece.
struct ChainOutput {
    size_t left;
    uint32_t crc;
    EntryPieceReceiver receive;
    void *context;
    int refused;
    size_t room;               // the most that one piece may be, the bytes that wait included
    int filtered;
    X86Filter filter;
    unsigned char *unfiltered; // the buffer's output share, where the filter is undone
    size_t held;
};

static void HandOnFinal(ChainOutput *output, const unsigned char *piece, size_t size)
{
    output->crc = EntryCrc32(output->crc, piece, size);
    output->left -= size;
    if (output->receive != NULL && !output->receive(output->context, piece, size)) {
        output->receive = NULL;
        output->refused = 1;
    }
}

// Hands on a decoded piece (no more than room less the bytes that wait): as it is, or, filtered, after the bytes that
// waited, with the filter undone on every byte it can finish.
static void HandOnChained(ChainOutput *output, const unsigned char *piece, size_t size)
{
    if (size == 0) return;
    if (!output->filtered) {
        HandOnFinal(output, piece, size);
        return;
    }
    unsigned char *bytes = output->unfiltered;
    memcpy(bytes + output->held, piece, size);
    size_t whole = output->held + size;
    size_t final = X86FilterDecode(&output->filter, bytes, whole);
    output->held = whole - final;
    if (final > 0) HandOnFinal(output, bytes, final);
    memmove(bytes, bytes + final, output->held);
}

// The ring's room for the entry: the chain's whole dictionary, allocated once where the chain's bytes first need more
// than the ring holds. Its pages take memory only as the decoding first writes them, so a large ring costs what the
// chain fills of it; grown a step at a time, each step would copy the ring and hold the old block beside the new
// one. 0 when there is no memory.
static int RoomForEntry(LzmaChain *chain, size_t size)
{
    CLzmaDec *decoder = &chain->decoder;
    uint64_t need = (uint64_t)decoder->dicPos + size;
    if (chain->window) return need <= decoder->dicBufSize;
    uint64_t dictionary = (uint32_t)ReadLe32(chain->properties + (LZMA_DICTIONARY_AT - LZMA_PROPERTIES_AT));
    if (need <= decoder->dicBufSize || dictionary <= decoder->dicBufSize) return 1;
    Byte *grown = (Byte *)realloc(decoder->dic, (size_t)dictionary);
    if (grown == NULL) return 0;
    decoder->dic = grown;
    decoder->dicBufSize = (size_t)dictionary;
    return 1;
}

// The ring's place for the next bytes, from its start again once it is full.
static void WrapRing(CLzmaDec *decoder)
{
    if (decoder->dicPos == decoder->dicBufSize && decoder->dicBufSize > 0) decoder->dicPos = 0;
}

// Copies a stored chunk of size bytes into the ring, counting it as the decoder counts what it decodes, and hands it on.
static int CopyStoredChunk(LzmaChain *chain, ChainInput *input, ChainOutput *output, size_t size)
{
    CLzmaDec *decoder = &chain->decoder;
    if (size > output->left - output->held) return EntryWrongSize;
    if (size > InputRemaining(input)) return EntryStreamDamaged;
    LzmaDec_InitDicAndState(decoder, False, False);
    while (size > 0) {
        if (!FillInput(input)) return EntryUnreadable;
        WrapRing(decoder);
        size_t piece = size < input->left ? size : input->left;
        if (piece > decoder->dicBufSize - decoder->dicPos) piece = decoder->dicBufSize - decoder->dicPos;
        if (piece > output->room - output->held) piece = output->room - output->held;
        unsigned char *at = decoder->dic + decoder->dicPos;
        memcpy(at, input->at, piece);
        input->at += piece;
        input->left -= piece;
        decoder->dicPos += piece;
        if (decoder->checkDicSize == 0 && decoder->prop.dicSize - decoder->processedPos <= piece)
            decoder->checkDicSize = decoder->prop.dicSize;
        decoder->processedPos += (UInt32)piece;
        size -= piece;
        HandOnChained(output, at, piece);
    }
    return EntryStreamed;
}

// Decodes an LZMA chunk of unpacked bytes from exactly packed stored bytes, with a range coder of its own, and hands
// them on.
static int DecodeLzmaChunk(LzmaChain *chain, ChainInput *input, ChainOutput *output, size_t unpacked, size_t packed,
                           unsigned reset)
{
    CLzmaDec *decoder = &chain->decoder;
    if (unpacked > output->left - output->held) return EntryWrongSize;
    if (packed > InputRemaining(input)) return EntryStreamDamaged;
    LzmaDec_InitDicAndState(decoder, reset == LZMA_CHUNK_RESET_DICTIONARY, reset != LZMA_CHUNK_RESET_NOTHING);
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    while (unpacked > 0) {
        if (!FillInput(input)) return EntryUnreadable;
        WrapRing(decoder);
        size_t start = decoder->dicPos;
        size_t room = unpacked;
        if (room > decoder->dicBufSize - start) room = decoder->dicBufSize - start;
        if (room > output->room - output->held) room = output->room - output->held;
        SizeT taken = input->left < packed ? input->left : packed;
        SRes decoded = LzmaDec_DecodeToDic(decoder, start + room, input->at, &taken, LZMA_FINISH_ANY, &status);
        input->at += taken;
        input->left -= taken;
        packed -= taken;
        size_t produced = decoder->dicPos - start;
        unpacked -= produced;
        HandOnChained(output, decoder->dic + start, produced);
        if (decoded != SZ_OK || status == LZMA_STATUS_FINISHED_WITH_MARK) return EntryStreamDamaged;
        // Stuck: the chunk's packed bytes ran out before its unpacked size.
        if (produced == 0 && taken == 0 && (packed == 0 || status != LZMA_STATUS_NEEDS_MORE_INPUT))
            return EntryStreamDamaged;
    }
    // The coder ends exactly at the chunk's last packed byte, its range flushed.
    if (packed > 0 || status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) return EntryStreamDamaged;
    return EntryStreamed;
}

// 1 when a chunk's control empties the dictionary.
static int ResetsDictionary(unsigned control)
{
    return control == LZMA_CHUNK_STORED_RESET_DICTIONARY ||
           (control >= LZMA_CHUNK_LZMA &&
            ((control >> LZMA_CHUNK_RESET_SHIFT) & LZMA_CHUNK_RESET_MASK) == LZMA_CHUNK_RESET_DICTIONARY);
}

// Decodes one chunk whose control has been taken.
static int DecodeChunk(LzmaChain *chain, ChainInput *input, ChainOutput *output, unsigned control)
{
    unsigned char header[LZMA_CHUNK_PROPERTIES_HEADER_SIZE];
    if (control < LZMA_CHUNK_LZMA) {
        if (control != LZMA_CHUNK_STORED && control != LZMA_CHUNK_STORED_RESET_DICTIONARY) return EntryStreamDamaged;
        int read = TakeHeader(input, header, CHUNK_SIZE_FIELD);
        if (read != EntryStreamed) return read;
        return CopyStoredChunk(chain, input, output, ((size_t)header[0] << 8 | header[1]) + 1);
    }
    unsigned reset = (control >> LZMA_CHUNK_RESET_SHIFT) & LZMA_CHUNK_RESET_MASK;
    int named = reset >= LZMA_CHUNK_RESET_STATE_AND_PROPERTIES;
    int read = TakeHeader(input, header, 2 * CHUNK_SIZE_FIELD + (named ? 1 : 0));
    if (read != EntryStreamed) return read;
    // Properties are named once the dictionary is emptied, and only the chain's own.
    if (named ? header[2 * CHUNK_SIZE_FIELD] != chain->properties[0] : chain->needProperties) return EntryStreamDamaged;
    chain->needProperties = 0;
    size_t unpacked = ((size_t)(control & LZMA_CHUNK_UNPACKED_TOP_MASK) << 16 | (size_t)header[0] << 8 | header[1]) + 1;
    size_t packed = ((size_t)header[2] << 8 | header[3]) + 1;
    return DecodeLzmaChunk(chain, input, output, unpacked, packed, reset);
}

// Starts a chain at an entry whose first chunk empties the dictionary, with the entry's properties.
static int StartChain(LzmaChain *chain, const unsigned char *prefix)
{
    memcpy(chain->properties, prefix + LZMA_PROPERTIES_AT, LZMA_PROPERTIES_SIZE);
    chain->started = 0;
    chain->broken = 0;
    if (LzmaDec_AllocateProbs(&chain->decoder, chain->properties, LZMA_PROPERTIES_SIZE, &chainAllocator) != SZ_OK)
        return EntryNoMemory;
    chain->decoder.dicPos = 0;
    LzmaDec_InitDicAndState(&chain->decoder, True, True);
    chain->started = 1;
    chain->needProperties = 1;
    return EntryStreamed;
}

// Reads the entry's prefix and its first chunk's control; EntryStreamed when it may be decoded in the chain (a new one
// when the control empties the dictionary), else its result.
static int BeginEntry(LzmaChain *chain, const EntryRecord *record, ChainInput *input, unsigned char *prefix,
                      int32_t *size)
{
    if ((int64_t)record->dataSize <= LZMA_PREFIX_SIZE) return EntryStreamDamaged;
    if (fseek(input->source, record->dataOffset, SEEK_SET) != 0 ||
        fread(prefix, 1, LZMA_PREFIX_SIZE, input->source) != LZMA_PREFIX_SIZE)
        return EntryUnreadable;
    uint32_t recorded = (uint32_t)ReadLe32(prefix + LZMA_SIZE_AT);
    if (recorded == 0 || recorded > (uint32_t)MAX_ENTRY_SIZE) return EntryWrongSize;
    *size = (int32_t)recorded;
    int result = CheckLzmaProperties(prefix);
    if (result != EntryStreamed) return result;
    input->storedLeft = (size_t)record->dataSize - LZMA_PREFIX_SIZE;
    if (!FillInput(input)) return EntryUnreadable;
    if (ResetsDictionary(input->at[0])) return StartChain(chain, prefix);
    if (chain->broken) return EntryChainBroken;
    // A chain that does not start by emptying the dictionary, or an entry that names other settings than its chain.
    if (!chain->started || memcmp(prefix + LZMA_PROPERTIES_AT, chain->properties, LZMA_PROPERTIES_SIZE) != 0)
        return EntryStreamDamaged;
    return EntryStreamed;
}

// Decodes the entry that continues the chain (or starts one), and leaves the chain ready for the next record, or
// broken.
static int DecodeChainedEntry(FILE *source, const EntryRecord *record, LzmaChain *chain, unsigned char *buffer,
                              size_t bufferSize, EntryPieceReceiver receive, void *context)
{
    int filtered = EntryKindOf(record)->x86Filtered;
    if (bufferSize < (filtered ? SMALLEST_FILTERED_BUFFER : CHAIN_SMALLEST_BUFFER)) return EntryNothingToStream;
    size_t inputSize = bufferSize / CHAIN_STORED_INPUT_SHARE > 0 ? bufferSize / CHAIN_STORED_INPUT_SHARE : 1;
    ChainInput input = {source, buffer, inputSize, buffer, 0, 0};
    unsigned char prefix[LZMA_PREFIX_SIZE];
    int32_t size = 0;
    int result = BeginEntry(chain, record, &input, prefix, &size);
    if (result == EntryStreamed && !RoomForEntry(chain, (size_t)size)) result = EntryNoMemory;
    ChainOutput output;
    memset(&output, 0, sizeof output);
    output.left = (size_t)size;
    output.receive = receive;
    output.context = context;
    output.room = bufferSize - inputSize;
    output.filtered = filtered;
    output.unfiltered = buffer + inputSize;
    X86FilterStart(&output.filter);
    int first = 1;
    while (result == EntryStreamed && output.left > output.held) {
        unsigned char control = 0;
        // The entry's bytes ending where a chunk would start give fewer bytes than it records.
        if (InputRemaining(&input) == 0) {
            result = EntryWrongSize;
            break;
        }
        result = TakeHeader(&input, &control, 1);
        // The dictionary is emptied only where a chain starts, and no end stands inside an entry.
        if (result == EntryStreamed && (control == LZMA_CHUNK_END || (!first && ResetsDictionary(control))))
            result = EntryStreamDamaged;
        if (result == EntryStreamed) result = DecodeChunk(chain, &input, &output, control);
        first = 0;
    }
    // The bytes that waited are the file's last, which the filter leaves as they are.
    if (result == EntryStreamed && output.held > 0) HandOnFinal(&output, output.unfiltered, output.held);
    // The last chunk ends the entry's bytes.
    if (result == EntryStreamed && InputRemaining(&input) > 0) result = EntryStreamDamaged;
    if (result == EntryStreamed && output.crc != (uint32_t)record->reserved0) result = EntryChecksumMismatch;
    if (result != EntryStreamed) chain->broken = 1;
    return result == EntryStreamed && output.refused ? EntryNotTakenOn : result;
}

int EntryContinuesChain(FILE *source, const EntryRecord *record)
{
    unsigned char control = 0;
    if ((int64_t)record->dataSize <= LZMA_PREFIX_SIZE || record->dataOffset < 0 ||
        fseek(source, (long)record->dataOffset + LZMA_PREFIX_SIZE, SEEK_SET) != 0 || fread(&control, 1, 1, source) != 1)
        return 0;
    return !ResetsDictionary(control);
}

int StreamChainedEntry(FILE *source, const EntryRecord *records, int32_t count, int32_t index, LzmaChain *chain,
                       unsigned char *buffer, size_t bufferSize, EntryPieceReceiver receive, void *context)
{
    if (index < 0 || index >= count) return EntryNothingToStream;
    const EntryRecord *record = &records[index];
    if (record->dataSize <= 0 || buffer == NULL || bufferSize == 0) return EntryNothingToStream;
    if (record->dataOffset < 0) return EntryUnreadable;
    LzmaChain *own = chain == NULL ? NewLzmaChain() : NULL;
    if (chain == NULL) chain = own;
    if (chain == NULL) return EntryNoMemory;
    if (chain->next != index) {
        // From the chain's first entry: the nearest one back whose first chunk empties the dictionary.
        int32_t first = index;
        while (first > 0 && EntryIsChained(&records[first - 1]) && EntryContinuesChain(source, &records[first]))
            first--;
        chain->started = 0;
        chain->broken = 0;
        for (int32_t i = first; i < index; i++) DecodeChainedEntry(source, &records[i], chain, buffer, bufferSize, NULL, NULL);
    }
    int result = DecodeChainedEntry(source, record, chain, buffer, bufferSize, receive, context);
    chain->next = index + 1;
    FreeLzmaChain(own);
    return result;
}

int StreamEntryOfRecords(FILE *source, const EntryRecord *records, int32_t count, int32_t index, LzmaChain *chain,
                         unsigned char *buffer, size_t bufferSize, EntryPieceReceiver receive, void *context)
{
    if (index < 0 || index >= count) return EntryNothingToStream;
    if (!EntryIsChained(&records[index]))
        return StreamEntry(source, &records[index], buffer, bufferSize, receive, context);
    return StreamChainedEntry(source, records, count, index, chain, buffer, bufferSize, receive, context);
}
