// Test fixtures: scratch folders under the test's own temporary tree, files in and out, a loaded catalogue.
#ifndef FIXTURES_H
#define FIXTURES_H

#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "src/portable/path_text.h"
#include "package_image.h"

// Paths in the fixtures are UTF-8 and reach the file system through the wide calls, so a test can name
// folders and files that the ANSI code page cannot spell.

// A fresh empty folder (Windows path, ending in a backslash), removed with everything in it on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + name; }
private:
    std::string path_;
};

// UTF-8 text (as this source tree spells names outside ASCII) as wide text, and back.
std::wstring WideFromUtf8(const std::string &text);
std::string Utf8FromWide(const std::wstring &text);

// Removes everything below folder (a folder text), leaving the folder itself.
void RemoveTree(const std::string &folder);

int WriteWholeFile(const std::string &path, const std::string &bytes);
int ReadWholeFile(const std::string &path, std::string *bytes);
// The lines of a text file whose lines end in CR LF, as the installer's log does; none when it cannot be read.
std::vector<std::string> LogLines(const std::string &path);
int FileExists(const std::string &path);
int FolderExists(const std::string &path);
// Every file and folder below root, relative, folders ending in a backslash, sorted.
std::vector<std::string> ListTree(const std::string &root);
// The same names sorted, to compare with ListTree.
std::vector<std::string> Sorted(std::vector<std::string> tree);

// The whole current folder, wide, so that a folder the ANSI forms cannot name is still compared exactly.
std::wstring CurrentFolder();

// Puts the process into a folder for one test and always takes it back, so scratch folders can be removed.
class CurrentFolderChange {
public:
    explicit CurrentFolderChange(const std::wstring &folder);
    explicit CurrentFolderChange(const std::string &folder) : CurrentFolderChange(WideFromUtf8(folder)) {}
    ~CurrentFolderChange();
    bool changed() const { return changed_; }
private:
    std::wstring saved_;
    bool changed_;
};

// A path of the build machine (/a/b) as Wine sees it (Z:\a\b); Windows paths pass unchanged.
std::string WindowsPathOf(const std::string &hostPath);

// A resource's bytes; empty when the module has no such resource.
std::string ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name);
// The same from a program file read as data (a path of the build machine or of Windows).
std::string ResourceBytesOfFile(const std::string &path, LPCSTR type, LPCSTR name);

// The lead bytes of code page 932 (Japanese), written out rather than asked of the system: 0x81-0x9F, 0xE0-0xFC.
LeadByteTable LeadBytesOf932();

// Bytes written to a file in a scratch folder of its own, open for reading while it lives: a stream for the
// streaming code to read entries from, as the installer reads its own file.
class ScratchFileStream {
public:
    explicit ScratchFileStream(const std::string &bytes);
    ~ScratchFileStream();
    ScratchFileStream(const ScratchFileStream &) = delete;
    ScratchFileStream &operator=(const ScratchFileStream &) = delete;
    FILE *file() const { return file_; }
    const std::string &bytes() const { return bytes_; }

private:
    ScratchFolder folder_;
    std::string bytes_;
    FILE *file_ = nullptr;
};

// What an entry's streaming handed on, kept whole, with the largest piece and the number of pieces; refusePiece (1 and
// up) is the piece that ReceivePiece does not take, 0 for none.
struct ReceivedPieces {
    std::string bytes;
    size_t largestPiece = 0;
    unsigned pieces = 0;
    unsigned refusePiece = 0;
};

// A receiver of streamed pieces into the ReceivedPieces that context points to.
int ReceivePiece(void *context, const unsigned char *piece, size_t size);

// A small stand-in for the installer image that precedes a package.
std::string StubImage(size_t size = 4096);

// Shaped like the distributed plug-in package: 14 entries of category 5, the first 480768 bytes.
std::vector<FixtureFile> WorkedExampleFiles();

// Compares a file with the bytes it should hold, reporting sizes and the first difference rather than the bytes.
::testing::AssertionResult HoldsBytes(const std::string &path, const std::string &expected);

// Deterministic bytes for entry contents.
std::string PatternBytes(size_t size, unsigned seed);

// Deterministic text-like bytes that deflate to about a third: words of a small vocabulary in an order seed picks.
std::string CompressibleBytes(size_t size, unsigned seed);

// Deterministic bytes shaped like 32-bit x86 code: calls and jumps (E8, E9) to a few dozen functions among other
// opcodes, and opcodes closer together than an instruction, so that the x86 branch filter rewrites many targets,
// leaves some alone, and makes the LZMA entry smaller. The last bytes may cut an instruction short.
std::string BranchBytes(size_t size, unsigned seed);

// Runs a test once on each path of EntryCrc32 (EntryCrc32Paths; a path the processor lacks is skipped): a suite
// derives from it and instantiates itself with AllCrcPaths() and CrcPathName.
class EachCrcPath : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override;
    void TearDown() override;
};
::testing::internal::ParamGenerator<int> AllCrcPaths();
std::string CrcPathName(const ::testing::TestParamInfo<int> &info);

// Writes image to a file in folder and loads it as the program's catalogue (message boxes recorded).
int LoadImageAsCatalogue(const ScratchFolder &folder, const std::string &image, const std::string &fileName = "setup.exe");

// Calls start (a CreateProcess call) until it succeeds, a few times at most; 1 on success, else 0 and the last
// error. Under Wine a process start now and then fails (ERROR_INTERNAL_ERROR, say) while another test program
// starts its own; such a failure says nothing of the program under test.
int StartProcessRetrying(const std::function<BOOL()> &start, DWORD *error);

// Writes (or with value NULL removes) the viewer's open command in the prefix's registry: ANSI bytes of the
// given type and size (0: the text and its zero), or wide text as a viewer in a folder outside the code page
// registers it.
void SetOpenCommand(const char *value, DWORD type = REG_SZ, DWORD size = 0);
void SetWideOpenCommand(const std::wstring &value);
// Leaves no open command behind, whatever the test did.
struct OpenCommandRemover {
    ~OpenCommandRemover() { SetOpenCommand(NULL); }
};

// Message boxes the code under test asked for, instead of showing them.
struct RecordedMessage {
    std::string text;
    std::string caption;
    unsigned style;
};
extern std::vector<RecordedMessage> recordedMessages;
void RecordMessageBoxes(); // also clears what was recorded

#endif
