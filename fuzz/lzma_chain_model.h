// What streaming the entries of LZMA chains must give, worked out apart from the chain decoder: liblzma's raw LZMA2
// decoder (not the SDK's decoder under the installer's own framing) over the chunks of a chain's entries from its first
// to the one streamed, with an end chunk after them; and the same verdict and bytes for an entry whether the chain was
// carried to it or decoded from its start for it alone.
#ifndef LZMA_CHAIN_MODEL_H
#define LZMA_CHAIN_MODEL_H

#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <string>
#include <vector>

#include "lzma_entry_model.h"
#include "portable/lzma_chain.h"

#define MODEL_CHAIN_MOST_ENTRIES 4

struct ChainReceiver {
    std::string bytes;
    size_t largestPiece;
    unsigned pieces;
    unsigned refusePiece;
};

inline int ReceiveChainPiece(void *context, const unsigned char *piece, size_t size)
{
    ChainReceiver *receiver = (ChainReceiver *)context;
    REQUIRE(size > 0 && size <= receiver->largestPiece);
    receiver->bytes.append((const char *)piece, size);
    return ++receiver->pieces != receiver->refusePiece;
}

// 1 when the entry's bytes lie in the file, its first chunk there, and that chunk empties the dictionary.
inline int ModelStartsChain(const uint8_t *file, size_t fileSize, const EntryRecord &record)
{
    uint64_t at = (uint64_t)(uint32_t)record.dataOffset + LZMA_PREFIX_SIZE;
    if (record.dataOffset < 0 || record.dataSize <= LZMA_PREFIX_SIZE || at >= fileSize) return 0;
    return file[at] == 0x01 || file[at] >= 0xE0;
}

// The bytes liblzma decodes entry last to, from the chain that starts at first: the decoded bytes of the chunks of
// first to last, the last entry's recorded size of them at their end (its file, once a filtered one's filter is
// undone). 0 when liblzma refuses them, they lie outside the file, or they are more than the bound.
inline int ModelChainedEntry(const uint8_t *file, size_t fileSize, const std::vector<EntryRecord> &records, size_t first,
                             size_t last, size_t bound, std::string *decoded)
{
    std::string chunks;
    uint64_t total = 0;
    for (size_t i = first; i <= last; i++) {
        const EntryRecord &r = records[i];
        if (r.dataOffset < 0 || r.dataSize <= LZMA_PREFIX_SIZE ||
            (uint64_t)(uint32_t)r.dataOffset + (uint32_t)r.dataSize > fileSize)
            return 0;
        total += (uint32_t)ReadLe32(file + r.dataOffset + LZMA_SIZE_AT);
        chunks.append((const char *)file + r.dataOffset + LZMA_PREFIX_SIZE, (size_t)r.dataSize - LZMA_PREFIX_SIZE);
    }
    chunks += '\0';
    lzma_options_lzma options;
    if (total > bound || !ModelLzmaSettings(file + records[first].dataOffset, &options)) return 0;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, NULL}};
    std::vector<unsigned char> out((size_t)total + 1);
    size_t produced = 0, consumed = 0;
    lzma_ret status = ModelRawDecode(filters, (const uint8_t *)chunks.data(), chunks.size(), out.data(), out.size(),
                                     &produced, &consumed);
    if (status != LZMA_STREAM_END || produced != total || consumed != chunks.size()) return 0;
    size_t size = (size_t)(uint32_t)ReadLe32(file + records[last].dataOffset + LZMA_SIZE_AT);
    decoded->assign((const char *)out.data() + produced - size, size);
    if (EntryKindOf(&records[last])->x86Filtered && size > 0) ModelX86Decode((unsigned char *)&(*decoded)[0], size);
    return 1;
}

// Entries laid one after another from firstOffset, of the given sizes, all chained (filtered or not): each streamed in
// order through one state (the first one's receiver refusing refusePiece), then each alone through a fresh state.
inline void CheckChainedEntries(const uint8_t *file, size_t fileSize, int32_t firstOffset, const int32_t *sizes,
                                size_t count, bool filtered, size_t bufferSize, unsigned refusePiece, size_t bound)
{
    std::vector<EntryRecord> records(count);
    std::vector<std::string> expected(count);
    std::vector<int> modelled(count, 0);
    int64_t offset = firstOffset;
    for (size_t i = 0; i < count; i++) {
        EntryRecord &r = records[i];
        memset(&r, 0, sizeof r);
        r.dataOffset = offset >= INT32_MIN && offset <= INT32_MAX ? (int32_t)offset : -1;
        r.dataSize = sizes[i];
        offset += sizes[i];
        r.reserved1 = filtered ? ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32 : ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32;
    }
    // Each entry's CRC-32 is that of liblzma's file where liblzma decodes its chain, else a number no file has here.
    for (size_t i = 0; i < count; i++) {
        size_t first = i;
        while (first > 0 && !ModelStartsChain(file, fileSize, records[first])) first--;
        if (ModelStartsChain(file, fileSize, records[first]))
            modelled[i] = ModelChainedEntry(file, fileSize, records, first, i, bound, &expected[i]);
        records[i].reserved0 = modelled[i] ? (int32_t)crc32(0L, (const Bytef *)expected[i].data(), (uInt)expected[i].size())
                                           : (int32_t)0x5EED5EED;
    }
    static unsigned char noBytes[1];
    FILE *stream = fmemopen(fileSize > 0 ? (void *)file : (void *)noBytes, fileSize, "rb");
    REQUIRE(stream != NULL);
    unsigned char *buffer = (unsigned char *)malloc(bufferSize);
    REQUIRE(buffer != NULL);
    size_t largest = bufferSize - (bufferSize / 8 > 0 ? bufferSize / 8 : 1);
    LzmaChain *chain = NewLzmaChain();
    REQUIRE(chain != NULL);
    std::vector<int> results(count);
    std::vector<ChainReceiver> received(count);
    for (size_t i = 0; i < count; i++) {
        received[i] = ChainReceiver{std::string(), largest, 0, i == 0 ? refusePiece : 0};
        results[i] = StreamChainedEntry(stream, records.data(), (int32_t)count, (int32_t)i, chain, buffer, bufferSize,
                                        ReceiveChainPiece, &received[i]);
        int ok = results[i] == EntryStreamed || results[i] == EntryNotTakenOn;
        // Decoded: liblzma gives the same bytes; broken: an earlier entry of its chain did not decode.
        if (results[i] == EntryStreamed) REQUIRE(modelled[i] && received[i].bytes == expected[i]);
        if (results[i] == EntryChainBroken)
            REQUIRE(i > 0 && results[i - 1] != EntryStreamed && results[i - 1] != EntryNotTakenOn);
        if (ok && records[i].dataOffset >= 0 && records[i].dataSize > LZMA_PREFIX_SIZE)
            REQUIRE(received[i].bytes.size() <= (uint32_t)ReadLe32(file + records[i].dataOffset + LZMA_SIZE_AT));
    }
    FreeLzmaChain(chain);
    for (size_t i = 0; i < count; i++) {
        if (i == 0 && refusePiece != 0) continue;
        LzmaChain *fresh = NewLzmaChain();
        REQUIRE(fresh != NULL);
        ChainReceiver alone{std::string(), largest, 0, 0};
        int result = StreamChainedEntry(stream, records.data(), (int32_t)count, (int32_t)i, fresh, buffer, bufferSize,
                                        ReceiveChainPiece, &alone);
        if (result != results[i] || alone.bytes != received[i].bytes)
            fprintf(stderr, "entry %zu alone gave %d after %zu bytes, in order %d after %zu\n", i, result,
                    alone.bytes.size(), results[i], received[i].bytes.size());
        REQUIRE(result == results[i] && alone.bytes == received[i].bytes);
        FreeLzmaChain(fresh);
    }
    free(buffer);
    fclose(stream);
}

#endif
