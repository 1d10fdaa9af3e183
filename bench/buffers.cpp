// The copy buffer figure: the installer's road for one entry with buffers from 64 KiB to 4 MiB, against CopyFileA.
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

}  // namespace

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
