// The throughput figure: installs of large and small entries against CopyFileA of the same files, with their
// processor time.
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

// Wine counts processor time in ticks of 10 ms, as long as a whole install of the large entries: a median of
// such counts moves by a whole tick, a mean by a fraction of one.
double Mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double value : values) sum += value;
    return values.empty() ? 0 : sum / (double)values.size();
}

// Where the install puts the entries of the set, to compare them with the copies.
std::string InstalledFolder(const std::string &destination, int32_t category)
{
    return category == 5 ? destination + "Plugins\\Adobe 8BF\\" : destination;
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

}  // namespace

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
