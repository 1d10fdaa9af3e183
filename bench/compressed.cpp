// The compressed figure: the deflated install against zlib's own inflate of its streams plus the stored install.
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
        if (EntryKindOf(&record)->coding != EntryCodingDeflate) continue;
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

}  // namespace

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
