// Test fixtures shared by the unit tests.
#include "fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <windows.h>
#include "src/ui/globals.h"
#include "src/ui/loader_message.h"
#include "src/portable/entry_crc32.h"
#include "src/ui/host_folder.h"

// Each message box the code under test asks for, in call order, while RecordingMessageBox is
// installed; RecordMessageBoxes empties it.
std::vector<RecordedMessage> recordedMessages;

// Takes the place of showMessageBox: records a null text or caption as an empty string and answers
// IDOK, so code that waits on the box goes on as if the user pressed OK.
static int WINAPI RecordingMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT style)
{
    recordedMessages.push_back({text ? text : "", caption ? caption : "", style});
    return IDOK;
}

void RecordMessageBoxes()
{
    recordedMessages.clear();
    showMessageBox = RecordingMessageBox;
}

// The first call asks only for the length in wide characters, the second fills a string of exactly
// that length, so the result holds no terminating zero. Empty input returns early because a length
// of zero would fail the call.
std::wstring WideFromUtf8(const std::string &text)
{
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], length);
    return wide;
}

// Same two-call measure-then-fill pattern as WideFromUtf8, in the other direction.
std::string Utf8FromWide(const std::wstring &text)
{
    if (text.empty()) return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string utf8((size_t)length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &utf8[0], length, NULL, NULL);
    return utf8;
}

// folder must end in a backslash, since names are appended directly: "C:\t\" searches "C:\t\*".
void RemoveTree(const std::string &folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideFromUtf8(folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = Utf8FromWide(found.cFileName);
            // In a do-while, continue jumps to the FindNextFileW test, so the two dot entries are
            // skipped without ending the loop.
            if (name == "." || name == "..") continue;
            std::wstring full = WideFromUtf8(folder + name);
            // Clears attributes such as read-only first, so the delete or remove below can
            // succeed.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Empties a subfolder depth first; RemoveDirectoryW only removes an empty folder.
                RemoveTree(folder + name + "\\");
                RemoveDirectoryW(full.c_str());
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
}

ScratchFolder::ScratchFolder()
{
    // Counts every scratch folder of the process, so two folders alive at once get different
    // names.
    static unsigned counter;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // Example: process 42 making its second folder gives "<temp>pxt42_2\".
    path_ = Utf8FromWide(base) + "pxt" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) + "\\";
    // Clears whatever a process that had the same id left under this name, so the folder starts
    // empty.
    RemoveTree(path_);
    CreateDirectoryW(WideFromUtf8(path_).c_str(), NULL);
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(path_);
    // RemoveTree leaves the folder itself, so it is removed here by its path without the trailing
    // backslash.
    RemoveDirectoryW(WideFromUtf8(path_.substr(0, path_.size() - 1)).c_str());
}

int WriteWholeFile(const std::string &path, const std::string &bytes)
{
    FILE *file = _wfopen(WideFromUtf8(path).c_str(), L"wb");
    if (!file) return 0;
    // ok is 1 only when every byte was written; a failing close also gives 0, since buffered bytes
    // may be written only then.
    int ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return (fclose(file) == 0) && ok;
}

int ReadWholeFile(const std::string &path, std::string *bytes)
{
    FILE *file = _wfopen(WideFromUtf8(path).c_str(), L"rb");
    if (!file) return 0;
    bytes->clear();
    // Reads 64 KiB at a time until fread returns 0, appending each chunk.
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
    fclose(file);
    return 1;
}

std::vector<std::string> LogLines(const std::string &path)
{
    std::string text;
    std::vector<std::string> lines;
    if (!ReadWholeFile(path, &text)) return lines;
    // Splits only at CR LF, so a lone LF stays inside its line. A final CR LF sets start to the
    // text's size and adds no empty line: "a\r\nb\r\n" and "a\r\nb" both give "a", "b".
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

int FileExists(const std::string &path)
{
    DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int FolderExists(const std::string &path)
{
    DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// relative grows by one folder per level, and a folder's name is listed before its contents.
// Search order is whatever the file system gives; ListTree sorts afterwards.
static void ListInto(const std::string &root, const std::string &relative, std::vector<std::string> *out)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideFromUtf8(root + relative + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = Utf8FromWide(found.cFileName);
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->push_back(relative + name + "\\");
            ListInto(root, relative + name + "\\", out);
        } else {
            out->push_back(relative + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::vector<std::string> ListTree(const std::string &root)
{
    std::vector<std::string> out;
    ListInto(root, "", &out);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> tree)
{
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::wstring CurrentFolder()
{
    // 32768 wide characters is enough for the longest path the wide calls accept.
    std::wstring folder(32768, L'\0');
    DWORD length = GetCurrentDirectoryW((DWORD)folder.size(), &folder[0]);
    // On success the call returns the length without the terminating zero; when the buffer is too
    // small it returns the size needed, and on failure 0. Either of those leaves an empty string.
    folder.resize(length < folder.size() ? length : 0);
    return folder;
}

// saved_ is taken before the change, so the destructor returns to the folder current at
// construction, whether or not the change succeeded.
CurrentFolderChange::CurrentFolderChange(const std::wstring &folder) : saved_(CurrentFolder())
{
    changed_ = SetCurrentDirectoryW(folder.c_str()) != 0;
}

CurrentFolderChange::~CurrentFolderChange()
{
    SetCurrentDirectoryW(saved_.c_str());
}

std::string WindowsPathOf(const std::string &hostPath)
{
    if (hostPath.empty() || hostPath[0] != '/') return hostPath;
    // Example: "/a/b" becomes "Z:/a/b" and then "Z:\a\b".
    std::string path = "Z:" + hostPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name)
{
    // FindResourceA takes the name before the type, the reverse of this function's parameters.
    HRSRC found = FindResourceA(module, name, type);
    if (found == NULL) return std::string();
    HGLOBAL loaded = LoadResource(module, found);
    DWORD size = SizeofResource(module, found);
    // A null handle or pointer at any step gives an empty string, the same as a resource that is
    // missing.
    const void *bytes = loaded != NULL ? LockResource(loaded) : NULL;
    if (bytes == NULL) return std::string();
    return std::string(static_cast<const char *>(bytes), size);
}

std::string ResourceBytesOfFile(const std::string &path, LPCSTR type, LPCSTR name)
{
    // Loaded as a data file, so its code neither runs nor needs to load; the module is freed after
    // the bytes are copied out.
    HMODULE module = LoadLibraryExW(WideFromUtf8(WindowsPathOf(path)).c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) return std::string();
    std::string bytes = ResourceBytes(module, type, name);
    FreeLibrary(module);
    return bytes;
}

std::string StubImage(size_t size)
{
    std::string stub = PatternBytes(size, 0x5eed);
    // Only the first two bytes are set to "MZ"; the rest are pattern bytes.
    stub[0] = 'M';
    stub[1] = 'Z';
    return stub;
}

std::string PatternBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The seed is scrambled before the first step so that neighbouring seeds give unlike
    // sequences. Each byte is bits 16 to 23 of the state after a multiply-and-add step.
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (char)(state >> 16);
    }
    return bytes;
}

std::string CompressibleBytes(size_t size, unsigned seed)
{
    static const char *const kWords[] = {"pixel ", "filter ", "layer ", "gamma ", "curve ", "noise ", "blur ",
                                         "sharpen ", "channel ", "alpha ", "mask ", "tone ", "hue ", "plugin ",
                                         "brush ", "grain\r\n"};
    std::string bytes;
    unsigned state = seed * 2654435761u + 1;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        // 16 words, chosen by the state's upper bits. The text repeats a few short words, which is
        // why it deflates well.
        bytes += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    // The last word is cut to end at exactly size bytes.
    bytes.resize(size);
    return bytes;
}

std::string BranchBytes(size_t size, unsigned seed)
{
    static const unsigned char kOtherOpcodes[] = {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x5D, 0xC3, 0x89,
                                                  0x45, 0xFC, 0x50, 0x6A, 0x00, 0xFF, 0x74, 0x0F};
    const unsigned kFunctions = 32;
    const uint32_t kFunctionSpacing = 4096; // targets within 16 MiB: a high byte of 0x00 or 0xFF
    std::string bytes;
    unsigned state = seed * 2654435761u + 7;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        // Picks 0 to 4 (5 in 16) write a five-byte jump (0) or call (1 to 4); pick 5 writes a pair
        // of opcode bytes; the rest write one other opcode.
        unsigned pick = (state >> 16) % 16;
        if (pick < 5) {
            uint32_t target = ((state >> 8) % kFunctions) * kFunctionSpacing;
            // Displacement from the end of the five-byte instruction. Example: at offset 100,
            // function 3 has target 12288, so relative is 12288 - 105 = 12183, written
            // little-endian.
            uint32_t relative = target - ((uint32_t)bytes.size() + 5);
            bytes += (char)(pick == 0 ? 0xE9 : 0xE8);
            for (int i = 0; i < 4; i++) bytes += (char)(relative >> (8 * i));
        } else if (pick == 5) {
            // The literal's zero ends the C string, so two opcode bytes are appended back to back,
            // closer together than an instruction's five.
            bytes += "\xE8\xE9\x00";
        } else {
            bytes += (char)kOtherOpcodes[(state >> 20) % sizeof kOtherOpcodes];
        }
    }
    bytes.resize(size);
    return bytes;
}

std::vector<FixtureFile> WorkedExampleFiles()
{
    std::vector<FixtureFile> files;
    for (int i = 0; i < 14; i++) {
        // Entry 0 is 480768 bytes and the others 1037 to 1481. Entries 0 to 7 end in .8bf, 8 to 11
        // in .chm and 12 to 13 in .txt. Each uses its index as its seed.
        size_t size = i == 0 ? 480768 : 1000 + 37 * i;
        files.push_back({5, "plugin" + std::to_string(i) + (i < 8 ? ".8bf" : i < 12 ? ".chm" : ".txt"),
                         PatternBytes(size, i)});
    }
    return files;
}

::testing::AssertionResult HoldsBytes(const std::string &path, const std::string &expected)
{
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return ::testing::AssertionFailure() << path << " is missing";
    if (bytes == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at]) at++;
    return ::testing::AssertionFailure() << path << " holds " << bytes.size() << " bytes, expected " << expected.size()
                                         << ", first difference at " << at;
}

int LoadImageAsCatalogue(const ScratchFolder &folder, const std::string &image, const std::string &fileName)
{
    // Resets the state a previous load could leave: recorded boxes, the caption, and the catalogue
    // records. This way the loader starts from no catalogue, and a record count of 0 never goes
    // with freed records.
    RecordMessageBoxes();
    snprintf(captionText, sizeof captionText, "%s", "Pexolan PlugIn Installer");
    free(entryRecords);
    entryRecords = nullptr;
    entryRecordCount = 0;
    std::string path = folder / fileName;
    // A file that cannot be written returns 0 without calling the loader.
    if (!WriteWholeFile(path, image)) return 0;
    return LoadPackageCatalogueFrom(WideFromUtf8(path).c_str());
}

void SetOpenCommand(const char *value, DWORD type, DWORD size)
{
    // Deleting first makes each call start from no key; the result is ignored because the key may
    // not exist.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, HOST_COMMAND_KEY);
    if (value == NULL) return;
    HKEY key;
    // ASSERT_EQ returns from this void function on failure, so no value is written to a key that
    // did not open.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, HOST_COMMAND_KEY, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                             &key, NULL));
    // With size 0 the stored bytes include the terminating zero: "abc" stores 4 bytes.
    if (size == 0) size = (DWORD)strlen(value) + 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "", 0, type, (const BYTE *)value, size));
    RegCloseKey(key);
}

void SetWideOpenCommand(const std::wstring &value)
{
    SetOpenCommand(NULL);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(HOST_COMMAND_KEY).c_str(), 0, NULL, 0,
                                             KEY_ALL_ACCESS, NULL, &key, NULL));
    // The size is in bytes and counts the terminating zero: L"ab" gives 6.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"", 0, REG_SZ, (const BYTE *)value.c_str(),
                                            (DWORD)((value.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(key);
}

int StartProcessRetrying(const std::function<BOOL()> &start, DWORD *error)
{
    const int kAttempts = 3;
    const DWORD kPauseMs = 200;
    // At most three calls, with 200 ms pauses only before the second and third.
    for (int attempt = 0; attempt < kAttempts; attempt++) {
        if (attempt > 0) Sleep(kPauseMs);
        if (start()) return 1;
        *error = GetLastError();
    }
    return 0;
}

LeadByteTable LeadBytesOf932()
{
    // Starts from the all-single-byte table and marks two ranges; every other byte stays single.
    LeadByteTable table = kSingleByteCharacters;
    for (unsigned b = 0x81; b <= 0x9F; b++) table.isLead[b] = 1;
    for (unsigned b = 0xE0; b <= 0xFC; b++) table.isLead[b] = 1;
    return table;
}

void EachCrcPath::SetUp()
{
    // Asks for this parameter's path, then checks which path is in effect, and skips when the
    // processor cannot run it.
    LimitEntryCrc32Path(GetParam());
    if (EntryCrc32Path() != GetParam()) GTEST_SKIP() << "this processor does not offer the path";
}

void EachCrcPath::TearDown()
{
    // Sets the limit back to EntryCrc32Wide so a later test is not held to this parameter's path.
    LimitEntryCrc32Path(EntryCrc32Wide);
}

::testing::internal::ParamGenerator<int> AllCrcPaths()
{
    return ::testing::Values((int)EntryCrc32Zlib, (int)EntryCrc32Narrow, (int)EntryCrc32Wide);
}

std::string CrcPathName(const ::testing::TestParamInfo<int> &info)
{
    static const char *const kNames[] = {"Zlib", "Narrow", "Wide"};
    // The param indexes kNames directly, so Zlib, Narrow and Wide must be 0, 1 and 2 in that
    // order.
    return kNames[info.param];
}

int ReceivePiece(void *context, const unsigned char *piece, size_t size)
{
    ReceivedPieces *received = (ReceivedPieces *)context;
    received->bytes.append((const char *)piece, size);
    if (size > received->largestPiece) received->largestPiece = size;
    // The piece is appended before the check, even when it is refused. pieces counts from 1, so
    // refusePiece 0 never matches. With refusePiece 3, the first two pieces return 1 and the third
    // returns 0.
    return ++received->pieces != received->refusePiece;
}

ScratchFileStream::ScratchFileStream(const std::string &bytes) : bytes_(bytes)
{
    // folder_ is declared before file_, so it exists before the file is written, and it is
    // destroyed after the destructor body has closed the file. Windows will not delete a file that
    // is still open.
    EXPECT_EQ(1, WriteWholeFile(folder_ / "stream", bytes));
    file_ = _wfopen(WideFromUtf8(folder_ / "stream").c_str(), L"rb");
    EXPECT_NE(nullptr, file_);
}

ScratchFileStream::~ScratchFileStream()
{
    if (file_ != nullptr) fclose(file_);
}
