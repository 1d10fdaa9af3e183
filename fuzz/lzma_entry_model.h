// What streaming an LZMA entry must give, worked out apart from the streaming: liblzma's raw LZMA1 decoder (not the
// SDK's decoder that the installer uses) in one call over the stored bytes that reading the entry reaches, into a
// buffer bounded by the recorded size; for a filtered entry, liblzma's x86 filter (not the installer's) undone on
// what it gave.
#ifndef LZMA_ENTRY_MODEL_H
#define LZMA_ENTRY_MODEL_H

#include <lzma.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "deflated_entry_model.h"
#include "install_path_model.h"
#include "portable/entry_stream.h"

// The SDK's decoder keeps back the bytes of a symbol that the input does not hold whole: at most this many.
#define SDK_HELD_BACK_BYTES 20

// The settings the installer decodes, from the format's description: the properties byte is (pb * 5 + lp) * 9 + lc
// with pb and lp at most 4 and lc at most 8; lc + lp at most 4; a dictionary of 4 KiB to 16 MiB in steps of 16 bytes.
inline int ModelLzmaSettings(const uint8_t *prefix, lzma_options_lzma *options)
{
    unsigned byte = prefix[LZMA_PROPERTIES_AT];
    if (byte >= 9 * 5 * 5) return 0;
    memset(options, 0, sizeof *options);
    options->lc = byte % 9;
    options->lp = byte / 9 % 5;
    options->pb = byte / 45;
    options->dict_size = (uint32_t)ReadLe32(prefix + LZMA_DICTIONARY_AT);
    return options->lc + options->lp <= 4 && options->dict_size >= 4096 && options->dict_size <= (16u << 20) &&
           options->dict_size % 16 == 0;
}

// Decodes size bytes of a raw stream through filters into at most capacity bytes at out in one call: liblzma's status,
// and the bytes given and taken.
inline lzma_ret ModelRawDecode(const lzma_filter *filters, const uint8_t *in, size_t size, unsigned char *out,
                               size_t capacity, size_t *produced, size_t *consumed)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    REQUIRE(lzma_raw_decoder(&stream, filters) == LZMA_OK);
    stream.next_in = in;
    stream.avail_in = size;
    stream.next_out = out;
    stream.avail_out = capacity;
    lzma_ret status = lzma_code(&stream, LZMA_RUN);
    *produced = (size_t)stream.total_out;
    *consumed = (size_t)stream.total_in;
    lzma_end(&stream);
    REQUIRE(status == LZMA_OK || status == LZMA_STREAM_END || status == LZMA_DATA_ERROR);
    return status;
}

// Undoes the x86 filter on size bytes in place with liblzma's filter, which only runs behind a decoder: the bytes are
// encoded afresh without it and decoded through it. Their last bytes, which a file's end leaves as they are, come
// back unchanged.
inline void ModelX86Decode(unsigned char *bytes, size_t size)
{
    if (size == 0) return;
    lzma_options_lzma fast;
    REQUIRE(!lzma_lzma_preset(&fast, 0));
    lzma_filter plain[2] = {{LZMA_FILTER_LZMA1, &fast}, {LZMA_VLI_UNKNOWN, NULL}};
    lzma_filter x86[3] = {{LZMA_FILTER_X86, NULL}, {LZMA_FILTER_LZMA1, &fast}, {LZMA_VLI_UNKNOWN, NULL}};
    size_t room = size + size / 2 + 4096;
    unsigned char *stream = (unsigned char *)malloc(room);
    REQUIRE(stream != NULL);
    size_t written = 0;
    REQUIRE(lzma_raw_buffer_encode(plain, NULL, bytes, size, stream, &written, room) == LZMA_OK);
    size_t produced = 0;
    size_t consumed = 0;
    REQUIRE(ModelRawDecode(x86, stream, written, bytes, size, &produced, &consumed) != LZMA_DATA_ERROR);
    REQUIRE(produced == size);
    free(stream);
}

// Fills outcome for the LZMA entry record over the file's bytes, streamed through a buffer of bufferSize. Returns 0,
// and nothing to free, when the entry would hand on more than mostBytes. The faults count in the order the decoder
// meets them: decoding past the recorded size, a stream that is not LZMA (or reaches back beyond its dictionary),
// the file's end (found a read at a time) or the stored bytes' end before the end mark; at the end mark, too few
// bytes, then stored bytes after it, then the CRC.
inline int ModelLzmaEntry(const uint8_t *file, size_t fileSize, const EntryRecord &record, size_t bufferSize,
                          size_t mostBytes, DeflatedOutcome *outcome)
{
    uint32_t recorded = 0;
    // A filtered entry needs a buffer with room for a whole instruction of output beside a stored byte.
    int filtered = EntryKindOf(&record)->x86Filtered;
    size_t smallestBuffer = filtered ? 6 : 2;
    if (ModelBeforeTheStream(file, fileSize, record, bufferSize, LZMA_PREFIX_SIZE, &recorded, outcome, smallestBuffer))
        return 1;
    uint64_t streamStart = (uint64_t)record.dataOffset + LZMA_STREAM_AT;
    const uint8_t *prefix = file + record.dataOffset;
    lzma_options_lzma options;
    if (!ModelLzmaSettings(prefix, &options)) {
        outcome->result = EntryPropertiesRefused;
        return 1;
    }
    size_t storedSize = (size_t)record.dataSize - LZMA_PREFIX_SIZE;
    size_t available = fileSize - (size_t)streamStart;
    int whole = available >= storedSize;
    size_t share = ModelStoredShare(bufferSize);
    size_t readable = whole ? storedSize : available / share * share;

    uint64_t capacity = recorded;
    if (mostBytes < capacity) capacity = mostBytes;
    capacity += 1; // one byte more than any bound shows which bound the stream passed
    unsigned char *decoded = (unsigned char *)malloc((size_t)capacity);
    REQUIRE(decoded != NULL);
    lzma_filter plain[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, NULL}};
    size_t produced = 0;
    size_t consumed = 0;
    lzma_ret status = ModelRawDecode(plain, file + streamStart, readable, decoded, (size_t)capacity, &produced,
                                     &consumed);
    // Not liblzma's decoder behind its filter: that holds back bytes of its own, so that with the output bounded it
    // would not show a stream too long, and it leaves unfiltered what a call that meets damage decoded. The filter
    // is undone on the decoded bytes on their own: what the streaming hands on before the end mark is what the
    // filter finishes alike wherever they end.
    if (filtered) ModelX86Decode(decoded, produced);
    outcome->nearInputEnd = status != LZMA_STREAM_END && consumed + SDK_HELD_BACK_BYTES > readable;
    outcome->inputEndResult = whole ? EntryStreamDamaged : EntryUnreadable;

    outcome->inflated = decoded;
    outcome->inflatedSize = produced;
    if (produced > recorded) {
        outcome->inflatedSize = recorded;
        outcome->result = EntryWrongSize;
        return 1;
    }
    if (produced > mostBytes) {
        FreeDeflatedOutcome(outcome);
        return 0;
    }
    if (status == LZMA_STREAM_END) {
        outcome->result = ModelEndVerdict(produced, recorded, consumed, storedSize, decoded, record);
    } else if (status == LZMA_DATA_ERROR) {
        outcome->result = EntryStreamDamaged;
    } else {
        // The output had room: every readable byte went in and the stream asks for more.
        REQUIRE(consumed == readable);
        outcome->result = whole ? EntryStreamDamaged : EntryUnreadable;
    }
    return 1;
}

// 1 when the streaming's result and the number of bytes it handed on (each piece compared by the receiver) are what
// the model allows. A deflated entry: the model's verdict and every one of its bytes. An LZMA entry may give fewer
// bytes where its stream breaks off: the SDK's decoder gives its output a call at a time and drops what the call that
// meets damage decoded, where liblzma gives every byte before it; and it decodes no symbol that the stored bytes do
// not hold whole, so near their end it may stop sooner and run out of them where liblzma went on. A filtered entry
// that goes on past its recorded size keeps back its last bytes, up to an instruction less one, which the filter
// would finish only with the bytes after them.
inline int StreamingMatchesModel(const EntryRecord &record, const DeflatedOutcome &model, int result, size_t received)
{
    if (result == model.result && received == model.inflatedSize) return 1;
    if (EntryKindOf(&record)->coding != EntryCodingLzma || received > model.inflatedSize) return 0;
    if (EntryKindOf(&record)->x86Filtered && result == EntryWrongSize && model.result == EntryWrongSize &&
        received + 4 >= model.inflatedSize)
        return 1;
    if (result == model.result && model.result == EntryStreamDamaged) return 1;
    return model.nearInputEnd && (result == model.result || result == model.inputEndResult);
}

// The model of a compressed entry, deflated or LZMA.
inline int ModelCompressedEntry(const uint8_t *file, size_t fileSize, const EntryRecord &record, size_t bufferSize,
                                size_t mostBytes, DeflatedOutcome *outcome)
{
    if (EntryKindOf(&record)->coding == EntryCodingLzma)
        return ModelLzmaEntry(file, fileSize, record, bufferSize, mostBytes, outcome);
    return ModelDeflatedEntry(file, fileSize, record, bufferSize, mostBytes, outcome);
}

#endif
