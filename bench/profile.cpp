// The profile figure: where an entry's time goes, the real extraction and its library calls beside CopyFileA.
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

}  // namespace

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
