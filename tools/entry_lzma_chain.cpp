// Encoding a run of files as one LZMA chain with the SDK's encoder, chunk by chunk as an LZMA2 encoder frames them,
// each entry's last chunk ending at its end.
#include "entry_lzma_chain.h"

#include "entry_lzma.h"
#include "lzma_chain_sdk.h"
#include "../src/portable/package_format.h"
#include "../src/portable/x86_filter.h"

// Room for one LZMA chunk: the encoder may overshoot the packed bound by its range coder's flush before it stops; a
// chunk that does not fit is stored instead.
#define CHAIN_CHUNK_ROOM (LZMA_CHUNK_MAX_PACKED_SIZE + 16)
// A coded chunk is kept only where it saves more than the stored chunk's header would cost over its own.
#define CHAIN_CODED_MIN_SAVING 2

uint32_t LzmaChainDictionarySize(int64_t total)
{
    int64_t size = (total + LZMA_DICTIONARY_STEP - 1) / LZMA_DICTIONARY_STEP * LZMA_DICTIONARY_STEP;
    if (size < LZMA_MIN_DICTIONARY_SIZE) size = LZMA_MIN_DICTIONARY_SIZE;
    if (size > LZMA_MAX_DICTIONARY_SIZE) size = LZMA_MAX_DICTIONARY_SIZE;
    return (uint32_t)size;
}

std::string X86FilteredBytes(const std::string &bytes, uint64_t *conversions)
{
    std::string filtered = bytes;
    X86Filter filter;
    X86FilterStart(&filter);
    if (!filtered.empty()) X86FilterEncode(&filter, (unsigned char *)&filtered[0], filtered.size());
    *conversions = filter.conversions;
    return filtered;
}

// The parts as the encoder reads them: one stream, each part after the one before.
struct ChainInput {
    ISeqInStream stream; // first, so that the encoder's pointer to it is one to the whole
    const std::vector<std::string> *parts;
    size_t part;
    size_t at;
};

static SRes ReadParts(void *self, void *piece, size_t *size)
{
    ChainInput *input = (ChainInput *)self;
    size_t given = 0;
    while (given < *size && input->part < input->parts->size()) {
        const std::string &part = (*input->parts)[input->part];
        size_t take = part.size() - input->at < *size - given ? part.size() - input->at : *size - given;
        memcpy((unsigned char *)piece + given, part.data() + input->at, take);
        given += take;
        input->at += take;
        if (input->at == part.size()) {
            input->part++;
            input->at = 0;
        }
    }
    *size = given;
    return SZ_OK;
}

// Where the chain's coding stands: whether the next chunk is the chain's first (which empties the dictionary), and
// whether the coder's state and properties must still be set by an LZMA chunk's control.
struct ChainCoder {
    CLzmaEncHandle encoder;
    unsigned char properties;
    bool atChainStart;
    bool needState;
    bool needProperties;
    std::vector<unsigned char> chunk;
};

static void AppendStored(ChainCoder *coder, const unsigned char *bytes, uint32_t size, std::string *out)
{
    while (size > 0) {
        uint32_t piece = size < LZMA_CHUNK_MAX_STORED_SIZE ? size : LZMA_CHUNK_MAX_STORED_SIZE;
        unsigned char header[LZMA_CHUNK_STORED_HEADER_SIZE] = {
            (unsigned char)(coder->atChainStart ? LZMA_CHUNK_STORED_RESET_DICTIONARY : LZMA_CHUNK_STORED),
            (unsigned char)((piece - 1) >> 8), (unsigned char)(piece - 1)};
        out->append((const char *)header, sizeof header);
        out->append((const char *)bytes, piece);
        coder->atChainStart = false;
        bytes += piece;
        size -= piece;
    }
}

// Codes the next chunk of the entry being read, at most left bytes of it, and appends it to out; *unpacked gets how
// many of the entry's bytes it holds. 0 when the encoder fails.
static int AppendChunk(ChainCoder *coder, uint32_t left, std::string *out, uint32_t *unpacked)
{
    unsigned headerSize = coder->needProperties ? LZMA_CHUNK_PROPERTIES_HEADER_SIZE : LZMA_CHUNK_LZMA_HEADER_SIZE;
    size_t packed = coder->chunk.size() - headerSize;
    UInt32 unpackSize = LZMA_CHUNK_MAX_UNPACKED_SIZE;
    // A chunk that codes to no fewer bytes is stored, and the coder's state goes back to what it was before it, as
    // the decoder's stays when it copies stored bytes.
    LzmaEnc_SaveState(coder->encoder);
    SRes result = LzmaEnc_CodeOneMemBlock(coder->encoder, coder->needState ? 1 : 0, &coder->chunk[headerSize], &packed,
                                          LZMA_CHUNK_MAX_PACKED_SIZE, &unpackSize);
    if (unpackSize == 0 || unpackSize > left || (result != SZ_OK && result != SZ_ERROR_OUTPUT_EOF)) return 0;
    *unpacked = unpackSize;
    if (result == SZ_ERROR_OUTPUT_EOF || packed + CHAIN_CODED_MIN_SAVING >= unpackSize ||
        packed > LZMA_CHUNK_MAX_PACKED_SIZE) {
        LzmaEnc_RestoreState(coder->encoder);
        AppendStored(coder, LzmaEnc_GetCurBuf(coder->encoder) - unpackSize, unpackSize, out);
        return 1;
    }
    unsigned reset = coder->atChainStart ? LZMA_CHUNK_RESET_DICTIONARY
                     : !coder->needState ? LZMA_CHUNK_RESET_NOTHING
                     : coder->needProperties ? LZMA_CHUNK_RESET_STATE_AND_PROPERTIES
                                             : LZMA_CHUNK_RESET_STATE;
    uint32_t unpackedLess = unpackSize - 1;
    uint32_t packedLess = (uint32_t)packed - 1;
    unsigned char *header = &coder->chunk[0];
    header[0] = (unsigned char)(LZMA_CHUNK_LZMA | (reset << LZMA_CHUNK_RESET_SHIFT) |
                                ((unpackedLess >> 16) & LZMA_CHUNK_UNPACKED_TOP_MASK));
    header[1] = (unsigned char)(unpackedLess >> 8);
    header[2] = (unsigned char)unpackedLess;
    header[3] = (unsigned char)(packedLess >> 8);
    header[4] = (unsigned char)packedLess;
    if (coder->needProperties) header[LZMA_CHUNK_LZMA_HEADER_SIZE] = coder->properties;
    out->append((const char *)header, headerSize + packed);
    coder->atChainStart = false;
    coder->needState = false;
    coder->needProperties = false;
    return 1;
}

int LzmaChainEntries(const std::vector<std::string> &parts, std::vector<std::string> *stored)
{
    stored->clear();
    int64_t total = 0;
    for (const std::string &part : parts) {
        if (part.empty()) return 0;
        total += (int64_t)part.size();
    }
    if (parts.empty() || total > LZMA_CHAIN_MAX_SIZE) return 0;
    CLzmaEncProps settings;
    LzmaSettingsFor(total, &settings);
    settings.writeEndMark = 0;
    ChainInput input = {{ReadParts}, &parts, 0, 0};
    ChainCoder coder = {LzmaEnc_Create(&lzmaEncoderAllocator), 0, true, true, true,
                        std::vector<unsigned char>(CHAIN_CHUNK_ROOM + LZMA_CHUNK_PROPERTIES_HEADER_SIZE)};
    unsigned char properties[LZMA_PROPERTIES_SIZE];
    SizeT propertiesSize = sizeof properties;
    int ok = coder.encoder != NULL && LzmaEnc_SetProps(coder.encoder, &settings) == SZ_OK &&
             LzmaEnc_WriteProperties(coder.encoder, properties, &propertiesSize) == SZ_OK &&
             propertiesSize == sizeof properties &&
             LzmaEnc_PrepareForLzma2(coder.encoder, &input.stream, 0, &lzmaEncoderAllocator, &lzmaEncoderAllocator) ==
                 SZ_OK;
    LzmaChainBound *bound = ok ? LzmaEncChain_Bind(coder.encoder, &lzmaEncoderAllocator) : NULL;
    if (bound == NULL) ok = 0;
    coder.properties = properties[0];
    unsigned char prefix[LZMA_PREFIX_SIZE];
    prefix[LZMA_PROPERTIES_AT] = coder.properties;
    WriteLe32(prefix + LZMA_DICTIONARY_AT, (int32_t)LzmaChainDictionarySize(total));
    uint32_t end = 0;
    for (size_t i = 0; ok && i < parts.size(); i++) {
        end += (uint32_t)parts[i].size();
        LzmaEncChain_SetEnd(bound, end);
        std::string entry;
        WriteLe32(prefix + LZMA_SIZE_AT, (int32_t)parts[i].size());
        entry.append((const char *)prefix, sizeof prefix);
        uint32_t left = (uint32_t)parts[i].size();
        while (ok && left > 0) {
            uint32_t unpacked = 0;
            ok = AppendChunk(&coder, left, &entry, &unpacked);
            left -= unpacked;
        }
        stored->push_back(entry);
    }
    if (coder.encoder != NULL) {
        LzmaEnc_Finish(coder.encoder);
        LzmaEnc_Destroy(coder.encoder, &lzmaEncoderAllocator, &lzmaEncoderAllocator);
    }
    if (bound != NULL) lzmaEncoderAllocator.Free(&lzmaEncoderAllocator, bound);
    if (!ok) stored->clear();
    return ok;
}
