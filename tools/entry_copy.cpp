// Copying one file's bytes into the setup file being built: as they are, or deflated or LZMA encoded while they are
// read.
#include "entry_copy.h"

#include "entry_deflate.h"
#include "entry_lzma.h"
#include "folder_access.h"
#include "progress_line.h"
#include "../src/portable/entry_crc32.h"
#include "../src/portable/package_format.h"

// Pieces read from the file being packed, and pieces of the deflate stream written to the setup file.
#define COPY_PIECE_SIZE (1 << 18)
static unsigned char readBuffer[COPY_PIECE_SIZE];
static unsigned char deflateBuffer[COPY_PIECE_SIZE];

// Reads the next piece of the file, at most capacity of the *left bytes still to come, into piece and adds it to crc
// when that is given; the piece's size, or 0 when the file ended early.
static size_t ReadInto(FILE *from, unsigned char *piece, size_t capacity, int64_t *left, uint32_t *crc)
{
    size_t chunk = *left < (int64_t)capacity ? (size_t)*left : capacity;
    if (fread(piece, 1, chunk, from) != chunk) return 0;
    if (crc != NULL) *crc = EntryCrc32(*crc, piece, chunk);
    *left -= (int64_t)chunk;
    ProgressAdvance((int64_t)chunk);
    return chunk;
}

// The same into readBuffer, at most COPY_PIECE_SIZE bytes.
static size_t ReadPiece(FILE *from, int64_t *left, uint32_t *crc)
{
    return ReadInto(from, readBuffer, sizeof readBuffer, left, crc);
}

// CopyChanged when the open file is no longer the one that *before described, or has more bytes after the ones read:
// a file rewritten in place while it is read would give a mix of old and new bytes that neither version holds.
static int ChangedSince(FILE *from, const FileStamp &before)
{
    FileStamp after;
    if (!StampOfStream(from, &after) || !SameStamp(before, after) || fgetc(from) != EOF) return CopyChanged;
    return CopyOk;
}

// Opens a file to pack and takes its stamp, for ChangedSince once it is read; NULL when either fails.
static FILE *OpenStamped(const std::string &path, FileStamp *before)
{
    std::string reason;
    FILE *from = OpenRegularFile(path, &reason);
    if (from != NULL && !StampOfStream(from, before)) {
        fclose(from);
        from = NULL;
    }
    return from;
}

int CopyFileBytes(const std::string &path, int64_t size, FILE *to, uint32_t *crc)
{
    FileStamp before;
    FILE *from = OpenStamped(path, &before);
    if (from == NULL) return CopyCannotOpen;
    int result = CopyOk;
    int64_t left = size;
    while (result == CopyOk && left > 0) {
        size_t chunk = ReadPiece(from, &left, crc);
        if (chunk == 0) result = CopyShortRead;
        else if (fwrite(readBuffer, 1, chunk, to) != chunk) result = CopyWriteFailed;
    }
    if (result == CopyOk) result = ChangedSince(from, before);
    fclose(from);
    return result;
}

// One round of the deflater: takes the next piece of the file when it has used the last one, and writes what it
// gives out, never more than room bytes. CopyOk while it goes on; *finished once the stream has ended.
static int DeflateStep(FILE *from, z_stream *stream, int64_t *left, FILE *to, uint32_t *crc, int64_t *stored,
                       int64_t room, bool *finished)
{
    if (stream->avail_in == 0 && *left > 0) {
        size_t chunk = ReadPiece(from, left, crc);
        if (chunk == 0) return CopyShortRead;
        stream->next_in = readBuffer;
        stream->avail_in = (uInt)chunk;
    }
    stream->next_out = deflateBuffer;
    stream->avail_out = room < (int64_t)sizeof deflateBuffer ? (uInt)room : (uInt)sizeof deflateBuffer;
    int status = deflate(stream, *left == 0 && stream->avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return CopyNoMemory;
    size_t produced = (size_t)(stream->next_out - deflateBuffer);
    if (fwrite(deflateBuffer, 1, produced, to) != produced) return CopyWriteFailed;
    *stored += (int64_t)produced;
    *finished = status == Z_STREAM_END;
    return CopyOk;
}

int DeflateFileBytes(const std::string &path, int64_t size, FILE *to, uint32_t *crc, int64_t *stored)
{
    // The recorded size alone would take as many bytes as the file.
    if (!DeflatingSaves(DEFLATED_PREFIX_SIZE, size)) return CopyNotSmaller;
    FileStamp before;
    FILE *from = OpenStamped(path, &before);
    if (from == NULL) return CopyCannotOpen;
    z_stream stream;
    if (StartDeflating(&stream) != Z_OK) {
        fclose(from);
        return CopyNoMemory;
    }
    unsigned char prefix[DEFLATED_PREFIX_SIZE];
    WriteLe32(prefix + DEFLATED_SIZE_AT, (int32_t)size);
    int result = fwrite(prefix, 1, sizeof prefix, to) == sizeof prefix ? CopyOk : CopyWriteFailed;
    *stored = DEFLATED_PREFIX_SIZE;
    *crc = 0;
    int64_t left = size;
    bool finished = false;
    while (result == CopyOk && !finished) {
        // Stored as it is, the file takes size bytes: a stream that reaches them saves nothing. Nothing is written
        // past them either, so that the file stored over the stream covers every byte of it.
        if (!DeflatingSaves(*stored, size)) result = CopyNotSmaller;
        else result = DeflateStep(from, &stream, &left, to, crc, stored, size - *stored, &finished);
    }
    if (result == CopyOk && !DeflatingSaves(*stored, size)) result = CopyNotSmaller;
    if (result == CopyOk) result = ChangedSince(from, before);
    deflateEnd(&stream);
    fclose(from);
    return result;
}

// The file as the LZMA encoder reads it: its pieces counted down and added to the CRC-32; a file that ends early
// stops the encoder with its own result.
struct LzmaSource {
    ISeqInStream stream; // first, so that the encoder's pointer to it is one to the whole
    FILE *from;
    int64_t left;
    uint32_t *crc;
    int result;
};

static SRes ReadForEncoder(void *self, void *piece, size_t *size)
{
    LzmaSource *source = (LzmaSource *)self;
    if (*size == 0 || source->left == 0) {
        *size = 0;
        return SZ_OK;
    }
    *size = ReadInto(source->from, (unsigned char *)piece, *size, &source->left, source->crc);
    if (*size > 0) return SZ_OK;
    source->result = CopyShortRead;
    return SZ_ERROR_READ;
}

// The setup file as the LZMA encoder writes it: nothing past room bytes, so that the file stored over the stream
// covers every byte of it; reaching room stops the encoder, as the stream then saves nothing.
struct LzmaTarget {
    ISeqOutStream stream;
    FILE *to;
    int64_t written;
    int64_t room;
    int result;
};

static size_t WriteForEncoder(void *self, const void *piece, size_t size)
{
    LzmaTarget *target = (LzmaTarget *)self;
    if (!DeflatingSaves(target->written + (int64_t)size, target->room)) {
        target->result = CopyNotSmaller;
        return 0;
    }
    if (fwrite(piece, 1, size, target->to) != size) {
        target->result = CopyWriteFailed;
        return 0;
    }
    target->written += (int64_t)size;
    return size;
}

int LzmaFileBytes(const std::string &path, int64_t size, FILE *to, uint32_t *crc, int64_t *stored)
{
    if (!DeflatingSaves(LZMA_PREFIX_SIZE, size)) return CopyNotSmaller;
    FileStamp before;
    FILE *from = OpenStamped(path, &before);
    if (from == NULL) return CopyCannotOpen;
    CLzmaEncProps settings;
    LzmaSettingsFor(size, &settings);
    unsigned char prefix[LZMA_PREFIX_SIZE];
    WriteLe32(prefix + LZMA_SIZE_AT, (int32_t)size);
    SizeT propertiesSize = LZMA_PROPERTIES_SIZE;
    CLzmaEncHandle encoder = LzmaEnc_Create(&lzmaEncoderAllocator);
    int result = encoder != NULL && LzmaEnc_SetProps(encoder, &settings) == SZ_OK &&
                         LzmaEnc_WriteProperties(encoder, prefix + LZMA_PROPERTIES_AT, &propertiesSize) == SZ_OK &&
                         propertiesSize == LZMA_PROPERTIES_SIZE
                     ? CopyOk
                     : CopyNoMemory;
    if (result == CopyOk && fwrite(prefix, 1, sizeof prefix, to) != sizeof prefix) result = CopyWriteFailed;
    *crc = 0;
    LzmaSource source = {{ReadForEncoder}, from, size, crc, CopyOk};
    LzmaTarget target = {{WriteForEncoder}, to, LZMA_PREFIX_SIZE, size, CopyOk};
    if (result == CopyOk &&
        LzmaEnc_Encode(encoder, &target.stream, &source.stream, NULL, &lzmaEncoderAllocator, &lzmaEncoderAllocator) !=
            SZ_OK)
        result = target.result != CopyOk ? target.result : source.result != CopyOk ? source.result : CopyNoMemory;
    *stored = target.written;
    if (result == CopyOk && source.left != 0) result = CopyShortRead;
    if (result == CopyOk) result = ChangedSince(from, before);
    if (encoder != NULL) LzmaEnc_Destroy(encoder, &lzmaEncoderAllocator, &lzmaEncoderAllocator);
    fclose(from);
    return result;
}

std::string CopyFailure(int result, const std::string &what)
{
    switch (result) {
    case CopyCannotOpen: return "cannot open " + what + " again (did it change?)";
    case CopyShortRead: return "cannot read all of " + what + " (did it shrink?)";
    case CopyChanged:
        return what + " changed as it was read (its size or modification time moved); pack it again once nothing "
                      "writes to it";
    case CopyNoMemory: return "not enough memory to compress " + what;
    default: return "cannot write the setup file while copying " + what;
    }
}
