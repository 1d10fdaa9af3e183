// What the benchmark's figures share: the clock and the median, paths as Wine sees them, pattern bytes, scratch
// folders, and sets of entries packed and loose.
#ifndef BENCH_SUPPORT_H
#define BENCH_SUPPORT_H

#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// The size of the stub in the benchmark's setup files.
const int kStubSize = 4096;

// The piece in which large files are made, read and compared.
const size_t kPiece = 1u << 20;

// Seconds on a steady clock.
double Now();

// The script passes the build machine's paths; Wine sees them below Z:.
std::string WindowsPath(const char *path);

// The median of the values (0 for none).
double Median(std::vector<double> values);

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

// size bytes of the pattern of seed.
void FillPattern(char *data, size_t size, uint64_t seed);

// 1 when every byte went to the file.
int WriteAll(FILE *file, const void *data, size_t size);

// Writes the bytes as the whole file at path; 1 when it is complete and closed.
int WriteWhole(const std::string &path, const void *data, size_t size);

// Removes what the folder (a folder text) holds, the folder itself staying.
void RemoveTree(const std::string &folder);

// The folder, made anew and empty.
void FreshFolder(const std::string &folder);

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
                 bool checksummed = true);

// The benchmark's own paths, in the wide form the catalogue takes.
std::wstring WidePath(const std::string &path);

// Loads the set's setup file as the installer's catalogue; 1 when it loaded.
int LoadSet(const EntrySet &set);

// CopyFileA of each loose file of the set into destination; 1 when every copy succeeded.
int CopyAll(const EntrySet &set, const std::string &destination);

// 1 when both files hold the same bytes.
int SameFile(const std::string &a, const std::string &b);

#endif
