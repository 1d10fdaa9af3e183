// Benchmark driver: install throughput against CopyFileA, compressed packages against zlib's inflate, copy buffer
// sizes, memory and huge entries, start-up.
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
#include "src/ui/loader_message.h"
#include "src/ui/message_loop.h"
#include "src/portable/entry_stream.h"
#include "src/win32/extract.h"
#include "res/resource.h"
#include "tools/entry_deflate.h"
#include "tools/entry_lzma.h"
#include "tools/package_writer.h"

namespace {

const int kStubSize = 4096;

double Now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// The script passes the build machine's paths; Wine sees them below Z:.
std::string WindowsPath(const char *path)
{
    std::string result = path;
    if (!result.empty() && result[0] == '/') result = "Z:" + result;
    std::replace(result.begin(), result.end(), '/', '\\');
    if (!result.empty() && result.back() != '\\' && GetFileAttributesA(result.c_str()) != INVALID_FILE_ATTRIBUTES &&
        (GetFileAttributesA(result.c_str()) & FILE_ATTRIBUTE_DIRECTORY))
        result += '\\';
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wine counts processor time in ticks of 10 ms, as long as a whole install of the large entries: a median of
// such counts moves by a whole tick, a mean by a fraction of one.
double Mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double value : values) sum += value;
    return values.empty() ? 0 : sum / (double)values.size();
}

// Bytes that no file system can store sparsely or deduplicate, made in pieces of any multiple of 8 bytes
// (the last piece of any size), so that an entry of a gigabyte is never held whole.
struct PatternStream {
    uint64_t state;
    explicit PatternStream(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    void Fill(char *data, size_t size)
    {
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            memcpy(data + i, &state, 8);
        }
        for (; i < size; i++) data[i] = (char)(state >> (8 * (i % 8)));
    }
};

void FillPattern(char *data, size_t size, uint64_t seed)
{
    PatternStream(seed).Fill(data, size);
}

int WriteAll(FILE *file, const void *data, size_t size)
{
    return fwrite(data, 1, size, file) == size;
}

int WriteWhole(const std::string &path, const void *data, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == NULL) return 0;
    int ok = WriteAll(file, data, size);
    return (fclose(file) == 0) && ok;
}

void RemoveTree(const std::string &folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveTree(full + "\\");
            RemoveDirectoryA(full.c_str());
        } else {
            DeleteFileA(full.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void FreshFolder(const std::string &folder)
{
    RemoveTree(folder);
    RemoveDirectoryA(folder.c_str());
    CreateDirectoryA(folder.c_str(), NULL);
}

// One package and the same files loose, for the install and the plain copy to start from the same bytes.
struct EntrySet {
    std::string label;
    std::string setupPath;  // the setup file with the package
    std::string sourceFolder; // the entries as separate files, for CopyFileA
    std::vector<std::string> names;
    size_t entrySize;
};

// checksummed: as the builder writes them, so that the install checks every entry.
int MakeEntrySet(const std::string &work, EntrySet *set, int count, size_t size, int32_t category,
                 bool checksummed = true)
{
    std::string folder = work + set->label + "\\";
    set->setupPath = folder + "setup.exe";
    set->sourceFolder = folder + "src\\";
    set->entrySize = size;
    CreateDirectoryA(folder.c_str(), NULL);
    CreateDirectoryA(set->sourceFolder.c_str(), NULL);

    std::vector<WriterEntry> entries;
    for (int i = 0; i < count; i++) {
        char name[64];
        snprintf(name, sizeof name, "entry%04d.8bf", i);
        set->names.push_back(name);
        entries.push_back({category, name, (int64_t)size});
        entries.back().checksummed = checksummed;
    }
    PackagePlan plan;
    std::string error;
    if (!PlanPackage(kStubSize, "BENCHMARK", "1.0", entries, &plan, &error)) {
        fprintf(stderr, "plan refused: %s\n", error.c_str());
        return 0;
    }
    // Written in pieces, so no more than one entry is ever held.
    FILE *setup = fopen(set->setupPath.c_str(), "wb");
    if (setup == NULL) return 0;
    std::vector<char> stub(kStubSize, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    std::vector<char> data(size);
    int ok = WriteAll(setup, stub.data(), stub.size()) && WriteAll(setup, plan.header.data(), plan.header.size());
    for (int i = 0; ok && i < count; i++) {
        FillPattern(data.data(), size, (uint64_t)i + 1);
        entries[i].checksum = EntryCrc32(0, (const unsigned char *)data.data(), size);
        ok = WriteAll(setup, data.data(), size) && WriteWhole(set->sourceFolder + set->names[i], data.data(), size);
    }
    std::string directory = EncodeDirectory(entries, plan.dataOffsets);
    ok = ok && WriteAll(setup, directory.data(), directory.size()) &&
         WriteAll(setup, plan.trailer.data(), plan.trailer.size());
    ok = (fclose(setup) == 0) && ok;
    if (!ok) fprintf(stderr, "could not write %s\n", set->setupPath.c_str());
    return ok;
}

// The benchmark's own paths, in the wide form the catalogue takes.
std::wstring WidePath(const std::string &path)
{
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, NULL, 0);
    std::wstring wide(length > 0 ? (size_t)length : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

int LoadSet(const EntrySet &set)
{
    if (!LoadPackageCatalogueFrom(WidePath(set.setupPath).c_str())) {
        fprintf(stderr, "catalogue of %s did not load\n", set.setupPath.c_str());
        return 0;
    }
    return 1;
}

int CopyAll(const EntrySet &set, const std::string &destination)
{
    int copied = 0;
    for (const std::string &name : set.names)
        copied += CopyFileA((set.sourceFolder + name).c_str(), (destination + name).c_str(), FALSE) ? 1 : 0;
    return copied == (int)set.names.size();
}

// Where the install puts the entries of the set, to compare them with the copies.
std::string InstalledFolder(const std::string &destination, int32_t category)
{
    return category == 5 ? destination + "Plugins\\Adobe 8BF\\" : destination;
}

int SameFile(const std::string &a, const std::string &b)
{
    FILE *fa = fopen(a.c_str(), "rb");
    FILE *fb = fopen(b.c_str(), "rb");
    int same = fa != NULL && fb != NULL;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        size_t na = fread(ba.data(), 1, ba.size(), fa);
        size_t nb = fread(bb.data(), 1, bb.size(), fb);
        if (na != nb || memcmp(ba.data(), bb.data(), na) != 0) same = 0;
        if (na == 0) break;
    }
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return same;
}

struct Timing {
    std::vector<double> install;
    std::vector<double> installProcessor; // user + kernel time of the install, in seconds
    std::vector<double> copy;
};

// User and kernel time of this process so far, in seconds.
double ProcessorSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return (double)(k.QuadPart + u.QuadPart) * 1e-7;
}

// Install and plain copy alternate, each round into fresh folders; the first pair only warms the caches.
int RunThroughput(const std::string &work, const EntrySet &set, int32_t category, int rounds, Timing *timing)
{
    if (!LoadSet(set)) return 0;
    std::string installFolder = work + "out-install\\";
    std::string copyFolder = work + "out-copy\\";
    for (int round = -1; round < rounds; round++) {
        double installSeconds = 0, installProcessor = 0, copySeconds = 0;
        for (int turn = 0; turn < 2; turn++) {
            bool installTurn = (turn == 0) == (round % 2 == 0);
            if (installTurn) {
                FreshFolder(installFolder);
                double processorStart = ProcessorSeconds();
                double start = Now();
                int verdict = InstallAllEntries(installFolder.c_str());
                installSeconds = Now() - start;
                installProcessor = ProcessorSeconds() - processorStart;
                if (verdict != 1) {
                    fprintf(stderr, "%s: install verdict %d\n", set.label.c_str(), verdict);
                    return 0;
                }
            } else {
                FreshFolder(copyFolder);
                double start = Now();
                int copied = CopyAll(set, copyFolder);
                copySeconds = Now() - start;
                if (!copied) {
                    fprintf(stderr, "%s: CopyFileA failed\n", set.label.c_str());
                    return 0;
                }
            }
        }
        if (round < 0) {
            // The warm-up also proves both roads wrote the same bytes.
            for (size_t i = 0; i < set.names.size(); i += std::max<size_t>(1, set.names.size() / 4))
                if (!SameFile(InstalledFolder(installFolder, category) + set.names[i], copyFolder + set.names[i])) {
                    fprintf(stderr, "%s: installed %s differs from its copy\n", set.label.c_str(), set.names[i].c_str());
                    return 0;
                }
        } else {
            timing->install.push_back(installSeconds);
            timing->installProcessor.push_back(installProcessor);
            timing->copy.push_back(copySeconds);
            printf("  %s round %d: install %8.1f ms (processor %6.1f ms)  copy %8.1f ms  copy/install %.2f\n",
                   set.label.c_str(), round + 1, installSeconds * 1e3, installProcessor * 1e3, copySeconds * 1e3,
                   copySeconds / installSeconds);
        }
        fflush(stdout);
    }
    FreshFolder(installFolder);
    FreshFolder(copyFolder);
    RemoveDirectoryA(installFolder.c_str());
    RemoveDirectoryA(copyFolder.c_str());
    return 1;
}

void ReportThroughput(const EntrySet &set, const Timing &timing)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < timing.install.size(); i++) ratios.push_back(timing.copy[i] / timing.install[i]);
    double install = Median(timing.install), copy = Median(timing.copy);
    double megabytes = (double)set.entrySize * (double)set.names.size() / (1024.0 * 1024.0);
    double bestInstall = *std::min_element(timing.install.begin(), timing.install.end());
    double bestCopy = *std::min_element(timing.copy.begin(), timing.copy.end());
    printf("RESULT %s install_ms=%.1f install_cpu_ms=%.1f copy_ms=%.1f install_mibs=%.0f copy_mibs=%.0f ratio=%.2f "
           "ratio_min=%.2f ratio_max=%.2f ratio_best=%.2f rounds=%zu\n",
           set.label.c_str(), install * 1e3, Mean(timing.installProcessor) * 1e3, copy * 1e3, megabytes / install,
           megabytes / copy, copy / install,
           *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
           bestCopy / bestInstall, ratios.size());
}

int CommandThroughput(const std::string &work, const char *which, int rounds)
{
    struct Kind {
        const char *label;
        int count;
        size_t size;
        int32_t category;
        bool checksummed;
    };
    // The large entries once more without checksums, to show what the check costs.
    const Kind kinds[] = {{"large", 8, 24u << 20, 1, true},
                          {"large-unchecked", 8, 24u << 20, 1, false},
                          {"small", 3000, 4096, 5, true}};
    for (const Kind &kind : kinds) {
        if (strcmp(which, "all") != 0 && strcmp(which, kind.label) != 0) continue;
        EntrySet set;
        set.label = kind.label;
        if (!MakeEntrySet(work, &set, kind.count, kind.size, kind.category, kind.checksummed)) return 1;
        Timing timing;
        if (!RunThroughput(work, set, kind.category, rounds, &timing)) return 1;
        ReportThroughput(set, timing);
    }
    return 0;
}


// Run in a fresh process that does nothing else, so the peak belongs to the install.
int CommandMemory(const std::string &setupPath, const std::string &destination)
{
    if (!LoadPackageCatalogueFrom(WidePath(setupPath).c_str())) return 1;
    int32_t largest = 0;
    for (int32_t i = 0; i < entryRecordCount; i++) largest = std::max(largest, entryRecords[i].dataSize);
    PROCESS_MEMORY_COUNTERS before, after;
    memset(&before, 0, sizeof before);
    memset(&after, 0, sizeof after);
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    int verdict = InstallAllEntries(destination.c_str());
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    if (verdict != 1) {
        fprintf(stderr, "memory: install verdict %d\n", verdict);
        return 1;
    }
    // A peak from before the install would only make the figure larger, never hide the block.
    long long peakGrowth = (long long)after.PeakWorkingSetSize - (long long)before.WorkingSetSize;
    printf("RESULT memory largest=%ld peak_ws_before=%llu ws_before=%llu peak_ws_after=%llu peak_growth=%lld "
           "pagefile_before=%llu peak_pagefile_after=%llu\n",
           (long)largest, (unsigned long long)before.PeakWorkingSetSize, (unsigned long long)before.WorkingSetSize,
           (unsigned long long)after.PeakWorkingSetSize, peakGrowth, (unsigned long long)before.PagefileUsage,
           (unsigned long long)after.PeakPagefileUsage);
    return 0;
}

const size_t kPiece = 1u << 20;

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

// A setup file with one checksummed entry of size bytes of the pattern, written piece by piece.
int CommandMakeOne(const std::string &setupPath, int64_t size, uint64_t seed)
{
    WriterEntry entry = {1, "huge.bin", size};
    entry.checksummed = true;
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
    entry.checksummed = true;
    entry.deflated = true;
    int result = WriteOneEntrySetup(setupPath, entry, [&](FILE *setup, WriterEntry *) {
        return WriteAll(setup, stored.data(), stored.size());
    });
    printf("RESULT makedeflated size=%lld stored=%zu deflate_ms=%.0f\n", (long long)size, stored.size(),
           (Now() - start) * 1e3);
    return result;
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
    entry.checksummed = true;
    entry.lzma = true;
    entry.checksum = source.crc;
    int result = WriteOneEntrySetup(setupPath, entry, [&](FILE *setup, WriterEntry *) {
        return WriteAll(setup, stored.data(), stored.size());
    });
    printf("RESULT makelzma size=%lld stored=%zu dictionary=%u encode_ms=%.0f\n", (long long)size, stored.size(),
           (unsigned)ReadLe32((const unsigned char *)&stored[LZMA_DICTIONARY_AT]), (Now() - start) * 1e3);
    return result;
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

// A catalogue loaded once and put in place of the program-wide one before each install, so that two packages
// alternate without loading (or leaking) a catalogue per round.
struct LoadedPackage {
    std::wstring path;
    PackageHeader header;
    EntryRecord *records;
    int32_t count;
};

int LoadPackage(const std::string &setupPath, LoadedPackage *package)
{
    package->path = WidePath(setupPath);
    if (!LoadPackageCatalogueFrom(package->path.c_str())) {
        fprintf(stderr, "catalogue of %s did not load\n", setupPath.c_str());
        return 0;
    }
    package->header = packageHeader;
    package->records = entryRecords;
    package->count = entryRecordCount;
    return 1;
}

void UsePackage(const LoadedPackage &package)
{
    // The load above proved that the path fits.
    memcpy(modulePath, package.path.c_str(), (package.path.size() + 1) * sizeof(wchar_t));
    packageHeader = package.header;
    entryRecords = package.records;
    entryRecordCount = package.count;
}

int64_t StoredBytes(const LoadedPackage &package)
{
    int64_t total = 0;
    for (int32_t i = 0; i < package.count; i++) total += package.records[i].dataSize;
    return total;
}

// The raw deflate streams of the package's deflated entries, read into memory once.
int ReadDeflateStreams(const LoadedPackage &package, std::vector<std::string> *streams)
{
    FILE *file = _wfopen(package.path.c_str(), L"rb");
    if (file == NULL) return 0;
    int ok = 1;
    for (int32_t i = 0; ok && i < package.count; i++) {
        const EntryRecord &record = package.records[i];
        if (!EntryIsDeflated(&record)) continue;
        std::string stream((size_t)(record.dataSize - DEFLATED_PREFIX_SIZE), '\0');
        ok = fseek(file, record.dataOffset + DEFLATED_STREAM_AT, SEEK_SET) == 0 &&
             fread(&stream[0], 1, stream.size(), file) == stream.size();
        streams->push_back(stream);
    }
    fclose(file);
    return ok;
}

// zlib's own inflate of every stream into one buffer that is thrown away; the bytes inflated, or -1.
int64_t InflateAll(const std::vector<std::string> &streams, unsigned char *sink, size_t sinkSize)
{
    int64_t total = 0;
    for (const std::string &data : streams) {
        z_stream stream;
        memset(&stream, 0, sizeof stream);
        if (inflateInit2(&stream, DEFLATE_WINDOW_BITS) != Z_OK) return -1;
        stream.next_in = (Bytef *)data.data();
        stream.avail_in = (uInt)data.size();
        int status = Z_OK;
        while (status == Z_OK) {
            stream.next_out = sink;
            stream.avail_out = (uInt)sinkSize;
            status = inflate(&stream, Z_NO_FLUSH);
        }
        total += (int64_t)stream.total_out;
        inflateEnd(&stream);
        if (status != Z_STREAM_END) return -1;
    }
    return total;
}

// Every file below folder, by its path below it.
void ListFiles(const std::string &folder, const std::string &below, std::vector<std::string> *files)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + below + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder, below + name + "\\", files);
        else
            files->push_back(below + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// 1 when both folders hold the same files with the same bytes.
int SameTree(const std::string &a, const std::string &b)
{
    std::vector<std::string> inA, inB;
    ListFiles(a, "", &inA);
    ListFiles(b, "", &inB);
    std::sort(inA.begin(), inA.end());
    std::sort(inB.begin(), inB.end());
    if (inA.empty() || inA != inB) return 0;
    for (const std::string &name : inA)
        if (!SameFile(a + name, b + name)) return 0;
    return 1;
}

// The same files packed stored and deflated: the deflated install against zlib's own inflate of its streams plus
// the stored install. The three alternate in a new order each round, each install into a fresh folder.
int CommandCompressed(const std::string &work, const std::string &storedSetup, const std::string &deflatedSetup,
                      int rounds)
{
    LoadedPackage stored, deflated;
    std::vector<std::string> streams;
    if (!LoadPackage(storedSetup, &stored) || !LoadPackage(deflatedSetup, &deflated) ||
        !ReadDeflateStreams(deflated, &streams))
        return 1;
    int64_t streamBytes = 0;
    for (const std::string &stream : streams) streamBytes += (int64_t)stream.size();
    printf("RESULT payload entries=%d deflated_entries=%zu raw_bytes=%lld entry_bytes=%lld stream_bytes=%lld\n",
           (int)deflated.count, streams.size(), (long long)StoredBytes(stored), (long long)StoredBytes(deflated),
           (long long)streamBytes);
    // The installer's buffer size, all of it taking output.
    std::vector<unsigned char> sink(kPiece);
    std::string storedOut = work + "out-stored\\";
    std::string deflatedOut = work + "out-deflated\\";
    enum { DeflatedInstall, StoredInstall, ZlibInflate, Kinds };
    static const char *const kNames[Kinds] = {"deflated install", "stored install", "zlib inflate"};
    std::vector<double> times[Kinds], ratios;
    for (int round = -1; round < rounds; round++) {
        double seconds[Kinds] = {0, 0, 0};
        for (int turn = 0; turn < Kinds; turn++) {
            int kind = (turn + round + Kinds) % Kinds;
            int ok = 1;
            if (kind == ZlibInflate) {
                double start = Now();
                int64_t inflated = InflateAll(streams, sink.data(), sink.size());
                seconds[kind] = Now() - start;
                ok = inflated > 0;
            } else {
                const LoadedPackage &package = kind == DeflatedInstall ? deflated : stored;
                const std::string &out = kind == DeflatedInstall ? deflatedOut : storedOut;
                UsePackage(package);
                FreshFolder(out);
                double start = Now();
                ok = InstallAllEntries(out.c_str()) == 1;
                seconds[kind] = Now() - start;
            }
            if (!ok) {
                fprintf(stderr, "compressed: the %s failed\n", kNames[kind]);
                return 1;
            }
        }
        if (round < 0) {
            // The warm-up also proves that both packages install the same bytes.
            if (!SameTree(deflatedOut, storedOut)) {
                fprintf(stderr, "compressed: the deflated install differs from the stored one\n");
                return 1;
            }
            continue;
        }
        for (int kind = 0; kind < Kinds; kind++) times[kind].push_back(seconds[kind]);
        double ratio = seconds[DeflatedInstall] / (seconds[ZlibInflate] + seconds[StoredInstall]);
        ratios.push_back(ratio);
        printf("  compressed round %d: deflated install %7.1f ms  stored install %7.1f ms  zlib inflate %7.1f ms  "
               "deflated/(inflate+stored) %.2f\n",
               round + 1, seconds[DeflatedInstall] * 1e3, seconds[StoredInstall] * 1e3, seconds[ZlibInflate] * 1e3,
               ratio);
        fflush(stdout);
    }
    double best[Kinds], median[Kinds];
    for (int kind = 0; kind < Kinds; kind++) {
        best[kind] = *std::min_element(times[kind].begin(), times[kind].end());
        median[kind] = Median(times[kind]);
    }
    printf("RESULT compressed deflated_ms=%.1f stored_ms=%.1f inflate_ms=%.1f ratio=%.2f ratio_min=%.2f "
           "ratio_max=%.2f ratio_best=%.2f rounds=%zu\n",
           median[DeflatedInstall] * 1e3, median[StoredInstall] * 1e3, median[ZlibInflate] * 1e3,
           median[DeflatedInstall] / (median[ZlibInflate] + median[StoredInstall]),
           *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
           best[DeflatedInstall] / (best[ZlibInflate] + best[StoredInstall]), ratios.size());
    FreshFolder(storedOut);
    FreshFolder(deflatedOut);
    RemoveDirectoryA(storedOut.c_str());
    RemoveDirectoryA(deflatedOut.c_str());
    return 0;
}

// The installer's road for one entry with a copy buffer of the given size: the same reader, checksum and writes.
struct SweepTarget {
    HANDLE file;
};

int SweepWrite(void *context, const unsigned char *piece, size_t size)
{
    static DWORD lastPeek;
    DWORD written = 0;
    int ok = WriteFile(((SweepTarget *)context)->file, piece, (DWORD)size, &written, NULL) && written == size;
    if (GetTickCount() - lastPeek >= SIGN_OF_LIFE_INTERVAL_MS) {
        lastPeek = GetTickCount();
        MSG message;
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE);
    }
    return ok;
}

int StreamWithBuffer(const EntryRecord *record, const std::string &target, unsigned char *buffer, size_t size)
{
    FILE *source = _wfopen(modulePath, L"rb");
    if (source == NULL) return 0;
    setvbuf(source, NULL, _IONBF, 0);
    SweepTarget sink = {CreateFileA(target.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL)};
    int ok = sink.file != INVALID_HANDLE_VALUE &&
             StreamEntry(source, record, buffer, size, SweepWrite, &sink) == EntryStreamed;
    if (sink.file != INVALID_HANDLE_VALUE) ok = CloseHandle(sink.file) && ok;
    fclose(source);
    return ok;
}

// Copy buffer sizes from 64 KiB to 4 MiB on the large entries (checksums on), each against CopyFileA in the same round.
int CommandBuffers(const std::string &work, int rounds)
{
    EntrySet set;
    set.label = "buffers";
    if (!MakeEntrySet(work, &set, 8, 24u << 20, 1) || !LoadSet(set)) return 1;
    std::string out = work + "buffers-out\\";
    for (size_t size = 64u << 10; size <= (4u << 20); size *= 2) {
        // Like the installer's static buffer: one block, touched by the first entry and reused for the rest.
        unsigned char *buffer = (unsigned char *)VirtualAlloc(NULL, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (buffer == NULL) return 1;
        std::vector<double> ratios, streamTimes;
        for (int round = -1; round < rounds; round++) {
            FreshFolder(out);
            double start = Now();
            int ok = 1;
            for (int32_t i = 0; i < entryRecordCount; i++)
                ok &= StreamWithBuffer(&entryRecords[i], out + set.names[i], buffer, size);
            double streamed = Now() - start;
            FreshFolder(out);
            start = Now();
            ok &= CopyAll(set, out);
            double copied = Now() - start;
            if (!ok) {
                fprintf(stderr, "buffers: a copy of %zu KiB failed\n", size >> 10);
                return 1;
            }
            if (round < 0) continue;
            ratios.push_back(copied / streamed);
            streamTimes.push_back(streamed);
        }
        VirtualFree(buffer, 0, MEM_RELEASE);
        printf("RESULT buffer kib=%zu stream_ms=%.1f ratio=%.2f ratio_min=%.2f ratio_max=%.2f\n", size >> 10,
               Median(streamTimes) * 1e3, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
               *std::max_element(ratios.begin(), ratios.end()));
    }
    FreshFolder(out);
    RemoveDirectoryA(out.c_str());
    return 0;
}

// The real installer with a small package, for the start-up figure.
int CommandMakeSetup(const std::string &installer, const std::string &output)
{
    FILE *file = fopen(installer.c_str(), "rb");
    if (file == NULL) return 1;
    std::string stub;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) stub.append(chunk, n);
    fclose(file);
    std::vector<FixtureFile> files = {{1, "readme.txt", std::string(2000, 'r')},
                                      {5, "filter.8bf", std::string(30000, 'p')},
                                      {0, "english.lng", std::string(5000, 'l')}};
    std::string image = BuildPackageImage(stub, "BENCHMARK PLUGINS", "1.0", files);
    return !image.empty() && WriteWhole(output, image.data(), image.size()) ? 0 : 1;
}

// From the call that starts the process to its dialog being visible; the window is then closed like a user would.
double TimeToDialog(const std::string &program, const char *windowClass, const char *title, const std::string &folder)
{
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::string commandLine = "\"" + program + "\"";
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    double start = Now();
    if (!CreateProcessA(program.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process))
        return -1;
    HWND window = NULL;
    double shown = -1;
    while (Now() - start < 30) {
        window = FindWindowA(windowClass, title);
        if (window != NULL && IsWindowVisible(window)) {
            shown = Now() - start;
            break;
        }
        Sleep(1);
    }
    if (window != NULL) PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        fprintf(stderr, "%s did not end after WM_CLOSE\n", program.c_str());
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return shown;
}

int CommandStartup(int rounds, const std::string &installer, const std::string &minimal, const std::string &folder)
{
    std::vector<double> installerTimes, minimalTimes, ratios;
    for (int round = -1; round < rounds; round++) {
        double installerSeconds = 0, minimalSeconds = 0;
        for (int turn = 0; turn < 2; turn++) {
            if ((turn == 0) == (round % 2 == 0))
                installerSeconds = TimeToDialog(installer, "INSTALLER", "Pexolan PlugIns Installer", folder);
            else
                minimalSeconds = TimeToDialog(minimal, "#32770", "Minimal Dialog", folder);
        }
        if (installerSeconds < 0 || minimalSeconds < 0) {
            fprintf(stderr, "a dialog did not show (installer %.3f s, minimal %.3f s)\n", installerSeconds,
                    minimalSeconds);
            return 1;
        }
        if (round < 0) continue;
        installerTimes.push_back(installerSeconds);
        minimalTimes.push_back(minimalSeconds);
        ratios.push_back(installerSeconds / minimalSeconds);
        printf("  startup round %d: installer %7.1f ms  minimal %7.1f ms  installer/minimal %.2f\n", round + 1,
               installerSeconds * 1e3, minimalSeconds * 1e3, installerSeconds / minimalSeconds);
        fflush(stdout);
    }
    double installer_ = Median(installerTimes), minimal_ = Median(minimalTimes);
    double bestInstaller = *std::min_element(installerTimes.begin(), installerTimes.end());
    double bestMinimal = *std::min_element(minimalTimes.begin(), minimalTimes.end());
    printf("RESULT startup installer_ms=%.1f minimal_ms=%.1f ratio=%.2f ratio_min=%.2f ratio_max=%.2f ratio_best=%.2f "
           "rounds=%zu\n",
           installer_ * 1e3, minimal_ * 1e3, installer_ / minimal_, *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()), bestInstaller / bestMinimal, ratios.size());
    return 0;
}

int Usage();

// A process of program started with arguments in folder; its handle, or NULL.
HANDLE StartProgram(const std::string &program, const std::string &arguments, const std::string &folder)
{
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(program.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process))
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The visible top-level window of the class and title, waiting up to 60 s; NULL when none shows or process ends.
HWND WaitForVisible(HANDLE process, const char *windowClass, const char *title)
{
    double start = Now();
    while (Now() - start < 60) {
        HWND window = FindWindowA(windowClass, title);
        if (window != NULL && IsWindowVisible(window)) return window;
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return NULL;
        Sleep(1);
    }
    return NULL;
}

// Seconds from a user's click on Install to the verdict box: the dialog is given destination, Install is pressed,
// the box's showing ends the time and it is then answered. The process's start and end are left out: under Wine they
// take seconds and vary by more than a payload's install. -1 when the dialog or the box does not show, or the install
// fails.
double ClickToVerdict(const std::string &setup, const std::string &destination, const std::string &folder)
{
    HANDLE process = StartProgram(setup, "", folder);
    if (process == NULL) return -1;
    double seconds = -1;
    HWND dialog = WaitForVisible(process, "INSTALLER", "Pexolan PlugIns Installer");
    if (dialog != NULL && SetDlgItemTextA(dialog, IDC_DESTINATION, destination.c_str())) {
        double click = Now();
        PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        HWND box = WaitForVisible(process, "#32770", "Pexolan PlugIn Installer");
        double shown = Now();
        char text[128] = "";
        if (box != NULL) {
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        if (box != NULL && WaitForSingleObject(process, 60000) == WAIT_OBJECT_0 &&
            strstr(text, "successfull") != NULL)
            seconds = shown - click;
    }
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
    return seconds;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK TakeVisibleWindowOf(HWND window, LPARAM context)
{
    WindowSearch *search = (WindowSearch *)context;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// A visible top-level window of the process, or NULL.
HWND VisibleWindowOf(HANDLE process)
{
    WindowSearch search = {GetProcessId(process), NULL};
    EnumWindows(TakeVisibleWindowOf, (LPARAM)&search);
    return search.found;
}

// Seconds from the window of an installer that installs as soon as it shows (the yardstick's, with only its progress
// page, closing itself at the end) to the window's end; -1 when it does not show, or the process does not end with 0.
double ShownToClosed(const std::string &program, const std::string &arguments, const std::string &folder)
{
    HANDLE process = StartProgram(program, arguments, folder);
    if (process == NULL) return -1;
    double seconds = -1;
    double start = Now();
    HWND window = NULL;
    while (window == NULL && Now() - start < 60 && WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        window = VisibleWindowOf(process);
        if (window == NULL) Sleep(1);
    }
    double shown = Now();
    while (window != NULL && VisibleWindowOf(process) != NULL && Now() - shown < 120) Sleep(1);
    double closed = Now();
    DWORD code = 1;
    if (window != NULL && WaitForSingleObject(process, 120000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code) &&
        code == 0)
        seconds = closed - shown;
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    CloseHandle(process);
    return seconds;
}

// The cost of installing each setup file's payload, each with its window: the time of an install of the whole
// payload less that of the same kind of setup file holding one small file (what the window itself costs), the two
// in turn in every round, each into a fresh folder. A setup is KIND:LABEL:FULL:ONE, KIND "pexolan" (the click on
// Install to the verdict) or "nsis" (its window from showing to closing; the folder given as /D=).
int CommandPeers(const std::string &work, int rounds, int count, char **setups)
{
    for (int i = 0; i < count; i++) {
        std::string setup = setups[i];
        size_t a = setup.find(':'), b = setup.find(':', a + 1), c = setup.find(':', b + 1);
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return Usage();
        std::string kind = setup.substr(0, a), label = setup.substr(a + 1, b - a - 1);
        std::string paths[2] = {WindowsPath(setup.substr(b + 1, c - b - 1).c_str()),
                                WindowsPath(setup.substr(c + 1).c_str())};
        std::vector<double> times[2];
        for (int round = -1; round < rounds; round++) {
            for (int turn = 0; turn < 2; turn++) {
                int which = (turn + round + 2) % 2;
                std::string out = work + "peer-out\\";
                FreshFolder(out);
                double seconds = kind == "nsis" ? ShownToClosed(paths[which], "/D=" + out.substr(0, out.size() - 1), work)
                                                : ClickToVerdict(paths[which], out, work);
                if (seconds < 0) {
                    fprintf(stderr, "peers: %s did not install\n", paths[which].c_str());
                    return 1;
                }
                if (round >= 0) times[which].push_back(seconds);
            }
            if (round >= 0)
                printf("  %s round %d: whole payload %7.1f ms, one file %7.1f ms\n", label.c_str(), round + 1,
                       times[0].back() * 1e3, times[1].back() * 1e3);
        }
        double full = Median(times[0]), one = Median(times[1]);
        printf("RESULT peer label=%s full_ms=%.1f one_ms=%.1f cost_ms=%.1f best_cost_ms=%.1f\n", label.c_str(),
               full * 1e3, one * 1e3, (full - one) * 1e3,
               (*std::min_element(times[0].begin(), times[0].end()) -
                *std::min_element(times[1].begin(), times[1].end())) *
                   1e3);
    }
    FreshFolder(work + "peer-out\\");
    RemoveDirectoryA((work + "peer-out\\").c_str());
    return 0;
}

// Where an entry's time goes, measured on the real extraction and on the two library calls that it makes per
// piece besides reading and writing, each beside CopyFileA of the same file.
struct Step {
    const char *what;
    double seconds;
    int count;
};

void PrintStep(const Step &step)
{
    printf("PROFILE %-58s %8.1f us\n", step.what, step.seconds / step.count * 1e6);
}

// ExtractEntry of every loaded entry to target, then CopyFileA of the same files, each to a new and over an
// existing file.
void ProfileAgainstCopy(const EntrySet &set, const std::string &out, const char *size)
{
    const int count = entryRecordCount;
    std::string extracted = out + "x\\";
    std::string copied = out + "y\\";
    FreshFolder(extracted);
    FreshFolder(copied);
    char what[96];
    for (const char *target : {"a new file", "an existing file"}) {
        double start = Now();
        for (int i = 0; i < count; i++) ExtractEntry(i, (extracted + set.names[i]).c_str());
        snprintf(what, sizeof what, "ExtractEntry of %s to %s", size, target);
        PrintStep({what, Now() - start, count});
        start = Now();
        for (int i = 0; i < count; i++)
            CopyFileA((set.sourceFolder + set.names[i]).c_str(), (copied + set.names[i]).c_str(), FALSE);
        snprintf(what, sizeof what, "CopyFileA of %s to %s", size, target);
        PrintStep({what, Now() - start, count});
    }
}

int CommandProfile(const std::string &work)
{
    const int kCount = 1000;
    std::string out = work + "profile-out\\";
    FreshFolder(out);
    EntrySet small;
    small.label = "profile";
    if (!MakeEntrySet(work, &small, kCount, 4096, 5) || !LoadSet(small)) return 1;
    ProfileAgainstCopy(small, out, "4 KiB");

    const size_t kLarge = 24u << 20;
    EntrySet large;
    large.label = "profile-large";
    if (!MakeEntrySet(work, &large, 8, kLarge, 1) || !LoadSet(large)) return 1;
    ProfileAgainstCopy(large, out, "24 MiB");

    std::vector<unsigned char> piece(kPiece, 0x5A);
    volatile uint32_t crc = 0;
    static const char *const kPaths[] = {"EntryCrc32 of a 1 MiB piece, zlib's crc32",
                                         "EntryCrc32 of a 1 MiB piece, folded 128 bits wide",
                                         "EntryCrc32 of a 1 MiB piece, folded 512 bits wide"};
    for (int path = EntryCrc32Zlib; path <= EntryCrc32Wide; path++) {
        LimitEntryCrc32Path(path);
        if (EntryCrc32Path() != path) continue;
        double start = Now();
        for (int i = 0; i < kCount; i++) crc = EntryCrc32(crc, piece.data(), kPiece);
        PrintStep({kPaths[path], Now() - start, kCount});
    }
    LimitEntryCrc32Path(EntryCrc32Wide);
    MSG message;
    double start = Now();
    for (int i = 0; i < kCount; i++) PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE);
    PrintStep({"PeekMessageA(PM_NOREMOVE)", Now() - start, kCount});
    RemoveTree(out);
    RemoveDirectoryA(out.c_str());
    return 0;
}

// Nothing here may block on a message box.
int WINAPI PrintMessageBox(HWND, LPCSTR text, LPCSTR, UINT)
{
    fprintf(stderr, "message box: %s\n", text);
    return IDOK;
}

int Usage()
{
    fprintf(stderr,
            "usage: pxbench throughput WORK large|small|all ROUNDS\n"
            "       pxbench memory SETUP DESTINATION\n"
            "       pxbench compressed WORK STORED_SETUP DEFLATED_SETUP ROUNDS\n"
            "       pxbench buffers WORK ROUNDS\n"
            "       pxbench makeone SETUP SIZE SEED\n"
            "       pxbench makedeflated SETUP SIZE SEED\n"
            "       pxbench makelzma SETUP SIZE SEED\n"
            "       pxbench peers WORK ROUNDS KIND:LABEL:FULL_SETUP:ONE_FILE_SETUP...\n"
            "       pxbench huge SETUP DESTINATION SIZE SEED\n"
            "       pxbench makesetup INSTALLER OUTPUT\n"
            "       pxbench startup ROUNDS INSTALLER MINIMAL FOLDER\n"
            "       pxbench profile WORK\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    showMessageBox = PrintMessageBox;
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command == "throughput" && argc == 5) return CommandThroughput(WindowsPath(argv[2]), argv[3], atoi(argv[4]));
    if (command == "memory" && argc == 4) return CommandMemory(WindowsPath(argv[2]), WindowsPath(argv[3]));
    if (command == "compressed" && argc == 6)
        return CommandCompressed(WindowsPath(argv[2]), WindowsPath(argv[3]), WindowsPath(argv[4]), atoi(argv[5]));
    if (command == "buffers" && argc == 4) return CommandBuffers(WindowsPath(argv[2]), atoi(argv[3]));
    if (command == "makeone" && argc == 5)
        return CommandMakeOne(WindowsPath(argv[2]), strtoll(argv[3], NULL, 10), strtoull(argv[4], NULL, 10));
    if (command == "makedeflated" && argc == 5)
        return CommandMakeDeflated(WindowsPath(argv[2]), strtoll(argv[3], NULL, 10), strtoull(argv[4], NULL, 10));
    if (command == "makelzma" && argc == 5)
        return CommandMakeLzma(WindowsPath(argv[2]), strtoll(argv[3], NULL, 10), strtoull(argv[4], NULL, 10));
    if (command == "peers" && argc >= 5) return CommandPeers(WindowsPath(argv[2]), atoi(argv[3]), argc - 4, argv + 4);
    if (command == "huge" && argc == 6)
        return CommandHuge(WindowsPath(argv[2]), WindowsPath(argv[3]), strtoll(argv[4], NULL, 10),
                           strtoull(argv[5], NULL, 10));
    if (command == "makesetup" && argc == 4) return CommandMakeSetup(WindowsPath(argv[2]), WindowsPath(argv[3]));
    if (command == "startup" && argc == 6)
        return CommandStartup(atoi(argv[2]), WindowsPath(argv[3]), WindowsPath(argv[4]), WindowsPath(argv[5]));
    if (command == "profile" && argc == 3) return CommandProfile(WindowsPath(argv[2]));
    return Usage();
}
