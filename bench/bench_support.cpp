// The benchmark's shared parts: the clock, paths, pattern bytes, scratch folders and entry sets.
#include "bench_support.h"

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

// The frequency is queried once, on the first call, and kept in the static; each call then returns
// counter ticks over ticks per second, so only the difference of two calls is meaningful.
double Now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

std::string WindowsPath(const char *path)
{
    std::string result = path;
    // A path from the build machine gets the Z: drive, so "/tmp/w" ends as "Z:\tmp\w" after the
    // slashes are turned.
    if (!result.empty() && result[0] == '/') result = "Z:" + result;
    std::replace(result.begin(), result.end(), '/', '\\');
    // An existing folder gets a trailing backslash, so callers can append names straight on, as
    // MakeEntrySet does with work + label.
    if (!result.empty() && result.back() != '\\' && GetFileAttributesA(result.c_str()) != INVALID_FILE_ATTRIBUTES &&
        (GetFileAttributesA(result.c_str()) & FILE_ATTRIBUTE_DIRECTORY))
        result += '\\';
    return result;
}

double Median(std::vector<double> values)
{
    // The vector is taken by value, so the caller's order is untouched: {3,1,2} gives 2, {4,1,3,2}
    // gives (2+3)/2 = 2.5.
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void FillPattern(char *data, size_t size, uint64_t seed)
{
    // A fresh stream per call, so equal seeds always give equal bytes.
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
    // The close is checked too, since buffered bytes may only fail to reach the file when it is
    // flushed there.
    return (fclose(file) == 0) && ok;
}

void RemoveTree(const std::string &folder)
{
    WIN32_FIND_DATAA found;
    // The folder text must end in a backslash, as "*" is appended directly; failed deletions are
    // ignored.
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The subfolder is emptied first because RemoveDirectoryA removes only empty folders.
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
    // If the folder cannot be removed, CreateDirectoryA fails and the emptied folder simply stays.
    RemoveDirectoryA(folder.c_str());
    CreateDirectoryA(folder.c_str(), NULL);
}

int MakeEntrySet(const std::string &work, EntrySet *set, int count, size_t size, int32_t category, bool checksummed)
{
    // work must end in a backslash, as WindowsPath gives it for an existing folder.
    std::string folder = work + set->label + "\\";
    set->setupPath = folder + "setup.exe";
    set->sourceFolder = folder + "src\\";
    set->entrySize = size;
    CreateDirectoryA(folder.c_str(), NULL);
    CreateDirectoryA(set->sourceFolder.c_str(), NULL);

    std::vector<WriterEntry> entries;
    for (int i = 0; i < count; i++) {
        char name[64];
        // Names run entry0000.8bf, entry0001.8bf, and so on.
        snprintf(name, sizeof name, "entry%04d.8bf", i);
        set->names.push_back(name);
        entries.push_back({category, name, (int64_t)size});
        entries.back().kind = checksummed ? EntryKindStoredChecked : EntryKindStored;
    }
    PackagePlan plan;
    std::string error;
    // The plan fixes the header, trailer and data offsets from the sizes alone, before any byte is
    // written.
    if (!PlanPackage(kStubSize, "BENCHMARK", "1.0", entries, &plan, &error)) {
        fprintf(stderr, "plan refused: %s\n", error.c_str());
        return 0;
    }
    // Written in pieces, so no more than one entry is ever held.
    FILE *setup = fopen(set->setupPath.c_str(), "wb");
    if (setup == NULL) return 0;
    std::vector<char> stub(kStubSize, 0);
    // Only the first two stub bytes are set; the rest stay zero.
    stub[0] = 'M';
    stub[1] = 'Z';
    std::vector<char> data(size);
    int ok = WriteAll(setup, stub.data(), stub.size()) && WriteAll(setup, plan.header.data(), plan.header.size());
    for (int i = 0; ok && i < count; i++) {
        // Entry i uses seed i + 1, and the same buffer goes to the package and to the loose file.
        FillPattern(data.data(), size, (uint64_t)i + 1);
        // The checksum is known only after the bytes are made, which is why the directory is
        // encoded and written after all the data.
        entries[i].checksum = EntryCrc32(0, (const unsigned char *)data.data(), size);
        ok = WriteAll(setup, data.data(), size) && WriteWhole(set->sourceFolder + set->names[i], data.data(), size);
    }
    std::string directory = EncodeDirectory(entries, plan.dataOffsets);
    ok = ok && WriteAll(setup, directory.data(), directory.size()) &&
         WriteAll(setup, plan.trailer.data(), plan.trailer.size());
    // The file is closed even after a failed write.
    ok = (fclose(setup) == 0) && ok;
    if (!ok) fprintf(stderr, "could not write %s\n", set->setupPath.c_str());
    return ok;
}

std::wstring WidePath(const std::string &path)
{
    // The length counts the terminator; on failure the string holds one L'\0' and the resize
    // leaves it empty.
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, NULL, 0);
    std::wstring wide(length > 0 ? (size_t)length : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    // Drops the terminator the conversion wrote into the string.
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

int SameFile(const std::string &a, const std::string &b)
{
    FILE *fa = fopen(a.c_str(), "rb");
    FILE *fb = fopen(b.c_str(), "rb");
    // If only one file opens, the loop is skipped and 0 returned, and the open one is still closed
    // below.
    int same = fa != NULL && fb != NULL;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        size_t na = fread(ba.data(), 1, ba.size(), fa);
        size_t nb = fread(bb.data(), 1, bb.size(), fb);
        // Differing read counts mark files of different length; the loop ends when both reach
        // their end together.
        if (na != nb || memcmp(ba.data(), bb.data(), na) != 0) same = 0;
        if (na == 0) break;
    }
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return same;
}
