// Copying one file's bytes into the setup file being built: as they are, or deflated or LZMA encoded while they are
// read.
#include "entry_copy.h"

#include "entry_deflate.h"
#include "encoder_source.h"
#include "entry_lzma.h"
#include "folder_access.h"
#include "package_writer.h"
#include "progress_line.h"
#include "../src/portable/entry_crc32.h"
#include "../src/portable/package_format.h"
#include "../src/portable/x86_filter.h"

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

// Opens a file to pack and takes its stamp, for ChangedSince once it is read; NULL and why (CopyCannotOpen or
// CopyReplaced) in *failure when either fails.
static FILE *OpenStamped(const std::string &path, const FileIdentity *listed, FileStamp *before, int *failure)
{
    std::string reason;
    bool replaced = false;
    FILE *from = listed != NULL ? OpenListedFile(path, *listed, &replaced, &reason) : OpenRegularFile(path, &reason);
    if (from != NULL && !StampOfStream(from, before)) {
        fclose(from);
        from = NULL;
    }
    *failure = replaced ? CopyReplaced : CopyCannotOpen;
    return from;
}

int CopyFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, FILE *to, uint32_t *crc)
{
    FileStamp before;
    int failure = CopyCannotOpen;
    FILE *from = OpenStamped(path, listed, &before, &failure);
    if (from == NULL) return failure;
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

int ReadFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, std::string *bytes, uint32_t *crc)
{
    if (size < 0 || (uint64_t)size > (uint64_t)SIZE_MAX) return CopyNoMemory;
    FileStamp before;
    int failure = CopyCannotOpen;
    FILE *from = OpenStamped(path, listed, &before, &failure);
    if (from == NULL) return failure;
    int result = CopyOk;
    bytes->clear();
    *crc = 0;
    int64_t left = size;
    while (result == CopyOk && left > 0) {
        size_t chunk = ReadPiece(from, &left, crc);
        if (chunk == 0) result = CopyShortRead;
        else bytes->append((const char *)readBuffer, chunk);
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

int DeflateFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, FILE *to, uint32_t *crc, int64_t *stored)
{
    // The recorded size alone would take as many bytes as the file.
    if (!CompressingSaves(DEFLATED_PREFIX_SIZE, size)) return CopyNotSmaller;
    FileStamp before;
    int failure = CopyCannotOpen;
    FILE *from = OpenStamped(path, listed, &before, &failure);
    if (from == NULL) return failure;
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
        if (!CompressingSaves(*stored, size)) result = CopyNotSmaller;
        else result = DeflateStep(from, &stream, &left, to, crc, stored, size - *stored, &finished);
    }
    if (result == CopyOk && !CompressingSaves(*stored, size)) result = CopyNotSmaller;
    if (result == CopyOk) result = ChangedSince(from, before);
    deflateEnd(&stream);
    fclose(from);
    return result;
}

// The setup file as the LZMA encoder writes it (or, with no file, only counts it): nothing past room bytes, so that
// the file stored over the stream covers every byte of it; reaching room stops the encoder, as the stream then saves
// nothing.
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
    if (!CompressingSaves(target->written + (int64_t)size, target->room)) {
        target->result = CopyNotSmaller;
        return 0;
    }
    if (target->to != NULL && fwrite(piece, 1, size, target->to) != size) {
        target->result = CopyWriteFailed;
        return 0;
    }
    target->written += (int64_t)size;
    return size;
}

// The encoder reads megabytes ahead of what it has encoded: progress follows what it reports encoded.
static SRes EncoderProgress(void *, UInt64 encoded, UInt64)
{
    if (encoded != (UInt64)(Int64)-1) ProgressAt((int64_t)encoded);
    return SZ_OK;
}

// How one pass encodes: through the filter or not, written to a setup file or only counted, in fewer than room bytes.
struct LzmaPass {
    bool filtered;
    FILE *to;      // NULL: only counted
    int64_t room;
    uint32_t crc;  // what the pass gives back: the CRC-32 of the file's bytes as read, its stored size, and the
    int64_t stored; // filter's conversions
    uint64_t conversions;
};

// Encodes the open file of size bytes, read from its start, as an LZMA entry (the recorded size, the properties and
// dictionary size, then the stream): CopyOk, CopyNotSmaller once it reaches pass->room, or why it failed.
static int EncodeLzmaPass(FILE *from, int64_t size, LzmaPass *pass)
{
    ProgressPass();
    if (fseek(from, 0, SEEK_SET) != 0) return CopyShortRead;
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
    if (result == CopyOk && pass->to != NULL && fwrite(prefix, 1, sizeof prefix, pass->to) != sizeof prefix)
        result = CopyWriteFailed;
    X86Filter filter;
    X86FilterStart(&filter);
    EncoderSource source;
    StartEncoderSource(&source, from, size, pass->filtered ? &filter : NULL, NULL, NULL);
    ICompressProgress progress = {EncoderProgress};
    LzmaTarget target = {{WriteForEncoder}, pass->to, LZMA_PREFIX_SIZE, pass->room, CopyOk};
    SRes encoded = result == CopyOk ? LzmaEnc_Encode(encoder, &target.stream, &source.stream, &progress,
                                                     &lzmaEncoderAllocator, &lzmaEncoderAllocator)
                                    : SZ_OK;
    // The reader's and the writer's own failures say more than the result they made the encoder give.
    if (encoded != SZ_OK)
        result = target.result != CopyOk ? target.result : source.shortRead ? CopyShortRead : EncoderFailure(encoded);
    if (result == CopyOk && source.left != 0) result = CopyShortRead;
    if (result == CopyOk) ProgressAt(size);
    pass->crc = source.crc;
    pass->stored = target.written;
    pass->conversions = filter.conversions;
    if (encoder != NULL) LzmaEnc_Destroy(encoder, &lzmaEncoderAllocator, &lzmaEncoderAllocator);
    return result;
}

int LzmaFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, FILE *to, uint32_t *crc,
                  int64_t *stored, bool *x86Filtered)
{
    *x86Filtered = false;
    if (!CompressingSaves(LZMA_PREFIX_SIZE, size)) return CopyNotSmaller;
    long start = ftell(to);
    if (start < 0) return CopyWriteFailed;
    FileStamp before;
    int failure = CopyCannotOpen;
    FILE *from = OpenStamped(path, listed, &before, &failure);
    if (from == NULL) return failure;
    // Through the filter first: plug-ins are mostly machine code, which it makes smaller. A file in which it
    // rewrote nothing gave the encoder its own bytes, so that stream is the plain one.
    // A file that the filtered stream does not shrink is noise to LZMA either way: it is stored as it is, without
    // a second encoding that could save a few bytes at most.
    LzmaPass filtered = {true, to, size, 0, 0, 0};
    int result = EncodeLzmaPass(from, size, &filtered);
    bool writePlain = false;
    if (result == CopyOk && filtered.conversions > 0) {
        // The plain stream counted only, and given up as soon as it reaches the filtered one's size.
        LzmaPass trial = {false, NULL, filtered.stored, 0, 0, 0};
        int trialResult = EncodeLzmaPass(from, size, &trial);
        if (trialResult == CopyOk) writePlain = true;
        else if (trialResult != CopyNotSmaller) result = trialResult;
    }
    LzmaPass plain = {false, to, size, 0, 0, 0};
    if (writePlain) {
        // Written over the filtered stream.
        result = fseek(to, start, SEEK_SET) != 0 ? CopyWriteFailed : EncodeLzmaPass(from, size, &plain);
        // The entry is the last thing written: what the longer stream left after this one is dropped, so that it
        // cannot outlast the package's end.
        if (result == CopyOk && !EndFileHere(to)) result = CopyWriteFailed;
        // Two passes over the whole file must read the same bytes.
        if (result == CopyOk && plain.crc != filtered.crc) result = CopyChanged;
    }
    const LzmaPass &kept = writePlain ? plain : filtered;
    *x86Filtered = !writePlain && filtered.conversions > 0;
    *crc = kept.crc;
    *stored = kept.stored;
    if (result == CopyOk) result = ChangedSince(from, before);
    fclose(from);
    return result;
}

std::string CopyFailure(int result, const std::string &what)
{
    switch (result) {
    case CopyCannotOpen: return "cannot open " + what + " again (did it change?)";
    case CopyReplaced:
        return "cannot pack " + what + ": a link or another file took its place after the folder was read; nothing "
                                       "is packed through it";
    case CopyShortRead: return "cannot read all of " + what + " (did it shrink?)";
    case CopyChanged:
        return what + " changed as it was read (its size or modification time moved); pack it again once nothing "
                      "writes to it";
    case CopyNoMemory: return "not enough memory to compress " + what;
    case CopyWriteFailed: return "cannot write the setup file while copying " + what;
    }
    if (result >= CopyEncoderFailed) return EncoderResultText(result - CopyEncoderFailed, what);
    return "cannot write the setup file while copying " + what;
}
