// The file as the LZMA encoder reads it: pieces counted and checksummed, the filter run over them, short reads served
// from a few filtered bytes made ahead.
#include "encoder_source.h"

#include <string.h>
#include "../src/portable/entry_crc32.h"

// Reads the next piece into piece, at most capacity bytes; its size, 0 when the file ended early.
static size_t ReadForPass(EncoderSource *source, unsigned char *piece, size_t capacity)
{
    size_t chunk = source->left < (int64_t)capacity ? (size_t)source->left : capacity;
    if (fread(piece, 1, chunk, source->from) != chunk) return 0;
    source->crc = EntryCrc32(source->crc, piece, chunk);
    source->left -= (int64_t)chunk;
    if (source->reached != NULL) source->reached(source->context, (int64_t)ftell(source->from));
    return chunk;
}

// Fills bytes, of capacity at least X86_INSTRUCTION_SIZE when filtered, with the next bytes the encoder takes: the
// held ones, then the file's, with the filter run over them; *size of them are final, at least one unless the file
// is done. SZ_ERROR_READ when the file ended early.
static SRes FillFinal(EncoderSource *source, unsigned char *bytes, size_t capacity, size_t *size)
{
    size_t have = 0;
    *size = 0;
    if (source->filter != NULL) {
        memcpy(bytes, source->held, source->heldCount);
        have = source->heldCount;
        source->heldCount = 0;
    }
    if (source->left > 0) {
        size_t chunk = ReadForPass(source, bytes + have, capacity - have);
        if (chunk == 0) {
            source->shortRead = 1;
            return SZ_ERROR_READ;
        }
        have += chunk;
    }
    size_t final = have;
    if (source->filter != NULL) {
        final = X86FilterEncode(source->filter, bytes, have);
        // At the file's end the last bytes go as they are.
        if (source->left == 0) final = have;
        source->heldCount = have - final;
        memcpy(source->held, bytes + final, source->heldCount);
    }
    *size = final;
    return SZ_OK;
}

static SRes ReadForEncoder(void *self, void *piece, size_t *size)
{
    EncoderSource *source = (EncoderSource *)self;
    unsigned char *bytes = (unsigned char *)piece;
    size_t capacity = *size;
    *size = 0;
    if (capacity == 0) return SZ_OK;
    // A piece too short for an instruction could give no final byte, which the encoder would take for the end: it
    // is filled from bytes made ahead, as are the pieces after it until those are given.
    if (source->aheadCount == 0 && source->filter != NULL && capacity < X86_INSTRUCTION_SIZE) {
        SRes filled = FillFinal(source, source->ahead, sizeof source->ahead, &source->aheadCount);
        source->aheadAt = 0;
        if (filled != SZ_OK) return filled;
    }
    if (source->aheadCount > 0) {
        size_t given = capacity < source->aheadCount ? capacity : source->aheadCount;
        memcpy(bytes, source->ahead + source->aheadAt, given);
        source->aheadAt += given;
        source->aheadCount -= given;
        *size = given;
        return SZ_OK;
    }
    if (source->left == 0 && source->heldCount == 0) return SZ_OK;
    return FillFinal(source, bytes, capacity, size);
}

void StartEncoderSource(EncoderSource *source, FILE *from, int64_t size, X86Filter *filter,
                        EncoderSourceReached reached, void *context)
{
    memset(source, 0, sizeof *source);
    source->stream.Read = ReadForEncoder;
    source->from = from;
    source->left = size;
    source->filter = filter;
    source->reached = reached;
    source->context = context;
}
