// The huge-entry figure: setup files of one stored, deflated or LZMA entry of any size, made piece by piece, and the
// install of one checked against its pattern.
#include "figures.h"

#include <windows.h>
#include <psapi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "src/ui/globals.h"
#include "src/win32/folder_creation.h"
#include "src/win32/install_run.h"
#include "src/win32/catalogue.h"
#include "src/ui/loader_message.h"
#include "src/ui/message_loop.h"
#include "src/portable/entry_stream.h"
#include "src/win32/extract.h"
#include "res/resource.h"
#include "tools/entry_deflate.h"
#include "tools/entry_lzma.h"
#include "tests/support/package_image.h"
#include "bench_support.h"

namespace {

// A setup file of one entry: stub, header, the entry's bytes as writeBytes writes them (it may set the entry's
// checksum on the way, as the directory follows the bytes), directory, trailer.
template <typename WriteBytes>
int WriteOneEntrySetup(const std::string &setupPath, WriterEntry entry, WriteBytes writeBytes)
{
    std::vector<WriterEntry> entries = {entry};
    PackagePlan plan;
    std::string error;
    if (!PlanPackage(kStubSize, "BENCHMARK", "1.0", entries, &plan, &error)) {
        fprintf(stderr, "plan refused: %s\n", error.c_str());
        return 1;
    }
    FILE *setup = fopen(setupPath.c_str(), "wb");
    if (setup == NULL) return 1;
    std::vector<char> stub(kStubSize, 0);
    int ok = WriteAll(setup, stub.data(), stub.size()) && WriteAll(setup, plan.header.data(), plan.header.size()) &&
             writeBytes(setup, &entries[0]);
    std::string directory = EncodeDirectory(entries, plan.dataOffsets);
    ok = ok && WriteAll(setup, directory.data(), directory.size()) &&
         WriteAll(setup, plan.trailer.data(), plan.trailer.size());
    ok = (fclose(setup) == 0) && ok;
    if (!ok) fprintf(stderr, "could not write %s\n", setupPath.c_str());
    return ok ? 0 : 1;
}

// Deflate shrinks these bytes about a hundredfold, so a deflated entry of hundreds of MiB is made in seconds
// at the builder's level: every MiB is one 4 KiB block of the pattern, repeated.
const size_t kRepeatedBlock = 4096;

void FillRepeated(PatternStream *pattern, char *data, size_t size)
{
    size_t block = std::min(size, kRepeatedBlock);
    pattern->Fill(data, block);
    for (size_t at = block; at < size; at += block) memcpy(data + at, data, std::min(block, size - at));
}

// Deflates size bytes of FillRepeated pieces as the builder stores them (the recorded size, then the stream),
// piece by piece; only the stored bytes are held. Empty when zlib fails.
std::string DeflateRepeated(int64_t size, uint64_t seed, uint32_t *crc)
{
    z_stream stream;
    if (size <= 0 || size > MAX_ENTRY_SIZE || StartDeflating(&stream) != Z_OK) return std::string();
    std::string stored(DEFLATED_PREFIX_SIZE, '\0');
    WriteLe32((unsigned char *)&stored[DEFLATED_SIZE_AT], (int32_t)size);
    std::vector<char> piece(kPiece), out(kPiece);
    PatternStream pattern(seed);
    *crc = 0;
    int status = Z_OK;
    for (int64_t left = size;;) {
        size_t now = left < (int64_t)kPiece ? (size_t)left : kPiece;
        FillRepeated(&pattern, piece.data(), now);
        *crc = EntryCrc32(*crc, (const unsigned char *)piece.data(), now);
        left -= (int64_t)now;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = (Bytef *)piece.data();
        stream.avail_in = (uInt)now;
        do {
            stream.next_out = (Bytef *)out.data();
            stream.avail_out = (uInt)out.size();
            status = deflate(&stream, flush);
            stored.append(out.data(), out.size() - stream.avail_out);
        } while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
        // Z_BUF_ERROR only says that a piece left nothing more to write out yet.
        if (flush == Z_FINISH || (status != Z_OK && status != Z_BUF_ERROR)) break;
    }
    deflateEnd(&stream);
    return status == Z_STREAM_END ? stored : std::string();
}

// FillRepeated pieces as the LZMA encoder reads them, with their CRC-32.
struct RepeatedSource {
    ISeqInStream stream;
    PatternStream *pattern;
    int64_t left;
    uint32_t crc;
};

SRes ReadRepeated(void *self, void *data, size_t *size)
{
    RepeatedSource *source = (RepeatedSource *)self;
    size_t now = std::min((int64_t)*size, source->left);
    now = std::min(now, kPiece);
    FillRepeated(source->pattern, (char *)data, now);
    source->crc = EntryCrc32(source->crc, (const unsigned char *)data, now);
    source->left -= (int64_t)now;
    *size = now;
    return SZ_OK;
}

struct StoredSink {
    ISeqOutStream stream;
    std::string *stored;
};

size_t AppendStored(void *self, const void *data, size_t size)
{
    ((StoredSink *)self)->stored->append((const char *)data, size);
    return size;
}

// 1 when the file holds exactly size bytes of the pattern, compared piece by piece.
int HoldsPattern(const std::string &path, int64_t size, uint64_t seed)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == NULL) return 0;
    std::vector<char> expected(kPiece), found(kPiece);
    PatternStream pattern(seed);
    int same = 1;
    for (int64_t left = size; same && left > 0;) {
        size_t now = left < (int64_t)kPiece ? (size_t)left : kPiece;
        pattern.Fill(expected.data(), now);
        same = fread(found.data(), 1, now, file) == now && memcmp(expected.data(), found.data(), now) == 0;
        left -= (int64_t)now;
    }
    same = same && fgetc(file) == EOF;
    fclose(file);
    return same;
}

}  // namespace

// A setup file with one checksummed entry of size bytes of the pattern, written piece by piece.
int CommandMakeOne(const std::string &setupPath, int64_t size, uint64_t seed)
{
    WriterEntry entry = {1, "huge.bin", size};
    entry.kind = EntryKindStoredChecked;
    return WriteOneEntrySetup(setupPath, entry, [&](FILE *setup, WriterEntry *written) {
        std::vector<char> piece(kPiece);
        PatternStream pattern(seed);
        uint32_t crc = 0;
        int ok = 1;
        for (int64_t left = size; ok && left > 0;) {
            size_t now = left < (int64_t)kPiece ? (size_t)left : kPiece;
            pattern.Fill(piece.data(), now);
            crc = EntryCrc32(crc, (const unsigned char *)piece.data(), now);
            ok = WriteAll(setup, piece.data(), now);
            left -= (int64_t)now;
        }
        written->checksum = crc;
        return ok;
    });
}

// A setup file with one deflated entry that inflates to size bytes of FillRepeated pieces.
int CommandMakeDeflated(const std::string &setupPath, int64_t size, uint64_t seed)
{
    double start = Now();
    WriterEntry entry = {1, "huge.bin", 0};
    std::string stored = DeflateRepeated(size, seed, &entry.checksum);
    if (stored.empty()) {
        fprintf(stderr, "makedeflated: zlib could not deflate %lld bytes\n", (long long)size);
        return 1;
    }
    entry.size = (int64_t)stored.size();
    entry.kind = EntryKindDeflated;
    int result = WriteOneEntrySetup(setupPath, entry, [&](FILE *setup, WriterEntry *) {
        return WriteAll(setup, stored.data(), stored.size());
    });
    printf("RESULT makedeflated size=%lld stored=%zu deflate_ms=%.0f\n", (long long)size, stored.size(),
           (Now() - start) * 1e3);
    return result;
}

// A setup file with one LZMA entry that decodes to size bytes of FillRepeated pieces, encoded at the builder's
// settings (its dictionary is the largest the installer takes once size exceeds it).
int CommandMakeLzma(const std::string &setupPath, int64_t size, uint64_t seed)
{
    double start = Now();
    PatternStream pattern(seed);
    RepeatedSource source = {{ReadRepeated}, &pattern, size, 0};
    std::string stored(LZMA_PREFIX_SIZE, '\0');
    StoredSink sink = {{AppendStored}, &stored};
    WriteLe32((unsigned char *)&stored[LZMA_SIZE_AT], (int32_t)size);
    CLzmaEncProps settings;
    LzmaSettingsFor(size, &settings);
    CLzmaEncHandle encoder = LzmaEnc_Create(&lzmaEncoderAllocator);
    SizeT propertiesSize = LZMA_PROPERTIES_SIZE;
    int ok = encoder != NULL && LzmaEnc_SetProps(encoder, &settings) == SZ_OK &&
             LzmaEnc_WriteProperties(encoder, (Byte *)&stored[LZMA_PROPERTIES_AT], &propertiesSize) == SZ_OK &&
             LzmaEnc_Encode(encoder, &sink.stream, &source.stream, NULL, &lzmaEncoderAllocator,
                            &lzmaEncoderAllocator) == SZ_OK;
    if (encoder != NULL) LzmaEnc_Destroy(encoder, &lzmaEncoderAllocator, &lzmaEncoderAllocator);
    if (!ok) {
        fprintf(stderr, "makelzma: the encoder failed on %lld bytes\n", (long long)size);
        return 1;
    }
    WriterEntry entry = {1, "huge.bin", (int64_t)stored.size()};
    entry.kind = EntryKindLzma;
    entry.checksum = source.crc;
    int result = WriteOneEntrySetup(setupPath, entry, [&](FILE *setup, WriterEntry *) {
        return WriteAll(setup, stored.data(), stored.size());
    });
    printf("RESULT makelzma size=%lld stored=%zu dictionary=%u encode_ms=%.0f\n", (long long)size, stored.size(),
           (unsigned)ReadLe32((const unsigned char *)&stored[LZMA_DICTIONARY_AT]), (Now() - start) * 1e3);
    return result;
}

// Installs the one entry of a setup file made by makeone and compares the result with the pattern.
int CommandHuge(const std::string &setupPath, const std::string &destination, int64_t size, uint64_t seed)
{
    if (!LoadPackageCatalogueFrom(WidePath(setupPath).c_str())) return 1;
    PROCESS_MEMORY_COUNTERS after;
    memset(&after, 0, sizeof after);
    double start = Now();
    int verdict = InstallAllEntries(destination.c_str());
    double seconds = Now() - start;
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    int same = verdict == 1 && HoldsPattern(destination + "huge.bin", size, seed);
    printf("RESULT huge size=%lld verdict=%d same=%d install_ms=%.0f install_mibs=%.0f peak_ws=%llu\n", (long long)size,
           verdict, same, seconds * 1e3, (double)size / (1024.0 * 1024.0) / seconds,
           (unsigned long long)after.PeakWorkingSetSize);
    return 0;
}
