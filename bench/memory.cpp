// The memory figure: the peak working set of an install, in a process that does nothing else.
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
