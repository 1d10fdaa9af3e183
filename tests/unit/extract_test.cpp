// Entry extraction: exact copies, replaced files, checksums, and every refusal leaving the destination as it was.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/ui/globals.h"
#include "src/ui/message_loop.h"
#include "src/win32/extract.h"
#include "src/win32/system_error.h"

namespace {

// A sorted list of names below a folder, the form that ListTree's result is compared in; folders
// carry a trailing backslash, as in "folder\\".
typedef std::vector<std::string> Tree;

// Three entries used as the catalogue's indexes 0, 1 and 2: index 0 is the 3000-byte a.txt that
// most tests extract, and index 1 is the 70000-byte entry the refusal cases damage. So index 3 is
// one past the record count.
std::vector<FixtureFile> SmallFiles()
{
    return {{1, "a.txt", PatternBytes(3000, 1)}, {5, "b.8bf", PatternBytes(70000, 2)}, {2, "c.chm", "c"}};
}

// XOR with 0x20 always changes the byte (0x41 becomes 0x61 and back), so a flipped image never
// matches its checksum or stream by chance.
void FlipByte(std::string &image, size_t at)
{
    image[at] = (char)(image[at] ^ 0x20);
}

// A window of this thread whose procedure runs a test's action for one message.
class ActionWindow {
public:
    // Registering the class again fails once it exists, but CreateWindowA still finds it, so any
    // number of these windows can be made. HWND_MESSAGE makes a message-only window that is never
    // shown. The object pointer goes into GWLP_USERDATA so the static Procedure can reach action_.
    explicit ActionWindow(std::function<void(UINT)> action) : action_(std::move(action))
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "ExtractTestActionWindow";
        RegisterClassA(&windowClass);
        window_ = CreateWindowA("ExtractTestActionWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        SetWindowLongPtrA(window_, GWLP_USERDATA, (LONG_PTR)this);
    }
    // The window must go before the object, since Procedure reads the object pointer out of the
    // window.
    ~ActionWindow() { DestroyWindow(window_); }
    HWND handle() const { return window_; }

private:
    // Messages that arrive before the pointer is stored, such as those of creation, find NULL and
    // go to DefWindowProcA. Only WM_APP and above reach the action, so system messages never run a
    // test's code.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        ActionWindow *self = (ActionWindow *)GetWindowLongPtrA(window, GWLP_USERDATA);
        if (self != NULL && message >= WM_APP) {
            self->action_(message);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    std::function<void(UINT)> action_;
    HWND window_;
};

// SendMessageA blocks this thread until the window's thread takes the message, which it does only
// when it looks at its queue.
DWORD WINAPI SendFromThisThread(void *window)
{
    SendMessageA((HWND)window, WM_APP, 0, 0);
    return 0;
}

// Another thread sends WM_APP to the window; returns once the message waits for this thread to take it, which only
// a look at the queue does (the wait for it takes nothing). The thread handle is for JoinSender.
HANDLE SendFromAnotherThread(HWND window)
{
    // Zero handles with QS_SENDMESSAGE make the wait end when a sent message arrives for this
    // thread, or after 5000 ms at most. Callers that depend on the send check for it themselves,
    // as the message-loop test does with GetQueueStatus.
    HANDLE thread = CreateThread(NULL, 0, SendFromThisThread, window, 0, NULL);
    MsgWaitForMultipleObjects(0, NULL, FALSE, 5000, QS_SENDMESSAGE);
    return thread;
}

// The sender stays inside SendMessageA until this thread takes its message, so a plain wait on the
// thread could hang for good if the extraction never took it.
void JoinSender(HANDLE thread)
{
    MSG message;
    while (WaitForSingleObject(thread, 10) == WAIT_TIMEOUT) PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE);
    CloseHandle(thread);
}

// One entry extracted as the dialog's run extracts it: with the look at the queue between two pieces.
ExtractOutcome ExtractLookingAtTheQueue(int32_t index, const char *path)
{
    // The time of the last look starts at 0. ShowSignOfLife receives it through the SignOfLife
    // pair, so the first check has no earlier time to skip against.
    DWORD lastLook = 0;
    SignOfLife alive = {ShowSignOfLife, &lastLook};
    // A NULL source still goes to ExtractEntryOutcome, and it is closed only when it was opened.
    FILE *source = OpenPackageSource();
    // The last argument is where the system error would be stored. NULL here asks for none; the
    // reason test passes an address instead.
    ExtractOutcome outcome = ExtractEntryOutcome(source, index, path, &alive, NULL);
    if (source != NULL) fclose(source);
    return outcome;
}

}  // namespace

TEST(ExtractEntry, WorkedExampleEntriesAreCopiedByteForByte)
{
    ScratchFolder package, destination;
    std::vector<FixtureFile> files;
    // Fourteen distinct entries: the first is 480768 bytes and the rest are 900 + 41 * i, so i =
    // 13 gives 1433 bytes. The pattern seed 10 + i makes each entry's bytes differ.
    for (int i = 0; i < 14; i++)
        files.push_back({5, "plugin" + std::to_string(i) + ".8bf", PatternBytes(i == 0 ? 480768 : 900 + 41 * i, 10 + i)});
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(57344), "ADOBE 8BF PLUGINS", "4.42", files)));
    Tree expected;
    for (int i = 0; i < 14; i++) {
        // The message after << names the entry whose extraction or bytes failed.
        EXPECT_EQ(1, ExtractEntry(i, (destination / files[i].name).c_str())) << i;
        EXPECT_TRUE(HoldsBytes(destination / files[i].name, files[i].data)) << i;
        expected.push_back(files[i].name);
    }
    // Names sort as text, so "plugin10.8bf" comes before "plugin2.8bf". The list must be sorted to
    // equal ListTree's result, which also shows that no temporary file remains.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListTree(destination.path()));
}

TEST(ExtractEntry, ExistingFileIsReplacedAndEndsAtTheEntrysLength)
{
    // Previous contents that are empty, one byte, the same 3000 bytes long as the entry, and much
    // longer. The 250000-byte file checks that the replacement is cut to the entry's length rather
    // than overwritten only in part.
    const std::string previous[] = {"", "x", std::string(3000, 'o'), PatternBytes(250000, 9)};
    for (const std::string &old : previous) {
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
        ASSERT_EQ(1, WriteWholeFile(destination / "a.txt", old));
        EXPECT_EQ(1, ExtractEntry(0, (destination / "a.txt").c_str())) << old.size();
        EXPECT_TRUE(HoldsBytes(destination / "a.txt", SmallFiles()[0].data)) << old.size();
        EXPECT_EQ(Tree{"a.txt"}, ListTree(destination.path())) << old.size();
    }
}

// Each refusal returns 0, leaves a previous file byte for byte (or no file where there was none),
// and leaves no temporary file beside it.
TEST(ExtractEntry, RefusalsLeaveTheDestinationAsItWas)
{
    // What a case's arrange may act on: the two scratch folders, the built image (so it can write
    // a shortened copy of the package), and a handle it opens that the loop closes.
    struct Setting {
        ScratchFolder &package;
        ScratchFolder &destination;
        std::string image;
        HANDLE held;
    };
    struct Case {
        const char *what;
        int32_t index;
        std::function<void(Setting &)> arrange;
        // Set for cases that change an existing target's attributes or hold it open, which mean
        // nothing when there is no previous file.
        bool onlyWithPrevious = false;
    };
    const Case cases[] = {
        {"index -1", -1, [](Setting &) {}},
        {"index at the record count", 3, [](Setting &) {}},
        {"index INT32_MAX", INT32_MAX, [](Setting &) {}},
        {"index INT32_MIN", INT32_MIN, [](Setting &) {}},
        {"index inside memory but past entryRecordCount", 2, [](Setting &) { entryRecordCount = 2; }},
        {"no catalogue", 0, [](Setting &) { entryRecords = nullptr; entryRecordCount = 0; }},
        {"dataSize 0", 1, [](Setting &) { entryRecords[1].dataSize = 0; }},
        {"dataSize -1", 1, [](Setting &) { entryRecords[1].dataSize = -1; }},
        {"dataSize INT32_MIN", 1, [](Setting &) { entryRecords[1].dataSize = INT32_MIN; }},
        {"entry cut short by the end of the file", 1,
         [](Setting &s) {
             // Keeps only the first 1000 of entry 1's 70000 bytes in the package file, so the
             // catalogue still promises more than the file holds.
             WriteWholeFile(s.package / "setup.exe", s.image.substr(0, (size_t)entryRecords[1].dataOffset + 1000));
         }},
        {"entry wholly past the end of the file", 1,
         [](Setting &s) { WriteWholeFile(s.package / "setup.exe", s.image.substr(0, (size_t)entryRecords[1].dataOffset)); }},
        {"entry larger than any allocation", 1, [](Setting &) { entryRecords[1].dataSize = INT32_MAX; }},
        {"package file gone", 1, [](Setting &s) { DeleteFileA((s.package / "setup.exe").c_str()); }},
        {"read-only target", 1,
         [](Setting &s) { SetFileAttributesA((s.destination / "target").c_str(), FILE_ATTRIBUTE_READONLY); }, true},
        // Opening such a file for writing is refused, and a replacement must not get round that.
        {"hidden target", 1,
         [](Setting &s) { SetFileAttributesA((s.destination / "target").c_str(), FILE_ATTRIBUTE_HIDDEN); }, true},
        {"system target", 1,
         [](Setting &s) { SetFileAttributesA((s.destination / "target").c_str(), FILE_ATTRIBUTE_SYSTEM); }, true},
        {"target held open without sharing", 1,
         [](Setting &s) {
             s.held = CreateFileA((s.destination / "target").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
         },
         true},
    };
    // Every case runs twice, over a previous file and onto a free name, except those marked
    // onlyWithPrevious.
    for (const Case &c : cases) {
        for (bool withPrevious : {true, false}) {
            if (c.onlyWithPrevious && !withPrevious) continue;
            ScratchFolder package, destination;
            // Each run builds a fresh image and loads it again, because arrange changes the
            // catalogue's globals or the package file. held starts invalid, so only a case that
            // opens the target leaves something to close.
            Setting setting{package, destination, BuildPackageImage(StubImage(), "T", "1", SmallFiles()),
                            INVALID_HANDLE_VALUE};
            ASSERT_EQ(1, LoadImageAsCatalogue(package, setting.image)) << c.what;
            if (withPrevious) {
                ASSERT_EQ(1, WriteWholeFile(destination / "target", "previous bytes"));
            }
            // arrange runs after loading, so its changes to entryRecords, entryRecordCount or
            // setup.exe are what the extraction meets.
            c.arrange(setting);
            EXPECT_EQ(0, ExtractEntry(c.index, (destination / "target").c_str())) << c.what << " " << withPrevious;
            // The handle opened without sharing is closed first; otherwise reading the target back
            // below would fail too.
            if (setting.held != INVALID_HANDLE_VALUE) CloseHandle(setting.held);
            if (withPrevious) {
                EXPECT_TRUE(HoldsBytes(destination / "target", "previous bytes")) << c.what;
            } else {
                EXPECT_FALSE(FileExists(destination / "target")) << c.what;
            }
            // Comparing the whole tree shows that no temporary or partial file was left beside the
            // target.
            EXPECT_EQ(withPrevious ? Tree{"target"} : Tree{}, ListTree(destination.path())) << c.what;
        }
    }
}

TEST(ExtractEntry, ReadOnlyTargetStaysReadOnly)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
    ASSERT_EQ(1, WriteWholeFile(destination / "a.txt", "old"));
    SetFileAttributesA((destination / "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, ExtractEntry(0, (destination / "a.txt").c_str()));
    // Beyond keeping the bytes, the refusal must not have cleared the read-only bit on the way.
    EXPECT_NE(0u, GetFileAttributesA((destination / "a.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(HoldsBytes(destination / "a.txt", "old"));
}

// A replaced file is still the user's file: what the file system keeps of it beside its bytes stays. Wine keeps
// neither the not-content-indexed bit nor a set creation time nor alternate streams; each is checked where the
// file system showed that it keeps it.
TEST(ExtractEntry, ReplacedFileKeepsItsAttributesStreamsAndCreationTime)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
    std::string target = destination / "a.txt";
    ASSERT_EQ(1, WriteWholeFile(target, "old"));
    // The two attribute bits that the replacement must carry over; only these are compared
    // afterwards.
    const DWORD kept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), kept));
    // An old creation time, so that a fresh file could not match it by chance.
    const FILETIME created = {0x12345678u, 0x01C00000u};
    // FILE_WRITE_ATTRIBUTES is enough to set the creation time without opening the contents.
    HANDLE file = CreateFileA(target.c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    SetFileTime(file, &created, NULL, NULL);
    CloseHandle(file);
    // An alternate stream counts only if the write succeeded and the folder still lists one name.
    // Where the file system made something else of ":note", whatever was made is deleted and the
    // stream check is skipped.
    bool streams = WriteWholeFile(target + ":note", "kept stream") == 1 && ListTree(destination.path()).size() == 1;
    if (!streams) DeleteFileA((target + ":note").c_str());
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &before));
    // Probes whether the file system kept the set creation time at all; the comparison after
    // extraction is made only if it did.
    bool keepsCreationTime = CompareFileTime(&before.ftCreationTime, &created) == 0;

    // Everything above is measured before this call, so the comparisons below see only what the
    // replacement changed.
    EXPECT_EQ(1, ExtractEntry(0, target.c_str()));
    EXPECT_TRUE(HoldsBytes(target, SmallFiles()[0].data));
    WIN32_FILE_ATTRIBUTE_DATA after;
    ASSERT_TRUE(GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &after));
    // Other attribute bits may change with a rewrite; only the kept pair has to match.
    EXPECT_EQ(before.dwFileAttributes & kept, after.dwFileAttributes & kept);
    if (keepsCreationTime) {
        EXPECT_EQ(0, CompareFileTime(&created, &after.ftCreationTime));
    }
    if (streams) {
        EXPECT_TRUE(HoldsBytes(target + ":note", "kept stream"));
    }
    EXPECT_EQ(Tree{"a.txt"}, ListTree(destination.path()));
}

// The folder must exist; nothing is made for a missing one, and a folder in the file's place is kept.
TEST(ExtractEntry, TargetsThatCannotBeFiles)
{
    ScratchFolder package, destination;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles())));
    ASSERT_TRUE(CreateDirectoryA((destination / "folder").c_str(), NULL));
    ASSERT_EQ(1, WriteWholeFile(destination / "folder\\inside", "kept"));
    // Parents that do not exist at one and two levels, an existing folder named with and without a
    // trailing backslash, and an empty name.
    const std::string targets[] = {"missing\\a.txt", "missing\\deeper\\a.txt", "folder", "folder\\", ""};
    for (const std::string &target : targets) {
        EXPECT_EQ(0, ExtractEntry(0, (destination / target).c_str())) << target;
        // After every attempt the tree must be exactly what was set up: no parent folder made, and
        // the folder and its file untouched.
        EXPECT_EQ(Tree({"folder\\", "folder\\inside"}), ListTree(destination.path())) << target;
    }
    EXPECT_TRUE(HoldsBytes(destination / "folder\\inside", "kept"));
}

// A file that is not written carries the system's reason out, for the log: the error of the call that failed, or
// for an old file the installer keeps, the error a write to it would meet.
TEST(ExtractEntry, EachFileNotWrittenCarriesTheSystemsReason)
{
    struct Case {
        const char *what;
        const char *target;
        // The handle returned is one the arrangement opened and wants closed after the call, or
        // INVALID_HANDLE_VALUE.
        std::function<HANDLE(const std::string &)> arrange;  // of the target's path; a handle to close afterwards
        ExtractOutcome outcome;
        DWORD error;
    };
    // Makes an arrangement that leaves an old three-byte file with the given attributes at the
    // target's path.
    auto oldFile = [](DWORD attributes) {
        return [attributes](const std::string &path) {
            WriteWholeFile(path, "old");
            SetFileAttributesA(path.c_str(), attributes);
            return INVALID_HANDLE_VALUE;
        };
    };
    const Case cases[] = {
        {"a new file", "new.txt", [](const std::string &) { return INVALID_HANDLE_VALUE; }, ExtractWritten,
         ERROR_SUCCESS},
        {"a read-only file", "a.txt", oldFile(FILE_ATTRIBUTE_READONLY), ExtractNotWritten, ERROR_FILE_READ_ONLY},
        {"a hidden file", "a.txt", oldFile(FILE_ATTRIBUTE_HIDDEN), ExtractNotWritten, ERROR_ACCESS_DENIED},
        {"a folder in the file's place", "a.txt",
         [](const std::string &path) {
             CreateDirectoryA(path.c_str(), NULL);
             return INVALID_HANDLE_VALUE;
         },
         ExtractNotWritten, ERROR_DIRECTORY_NOT_SUPPORTED},
        {"a file held without sharing", "a.txt",
         [](const std::string &path) {
             WriteWholeFile(path, "old");
             return CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
         },
         ExtractNotWritten, ERROR_SHARING_VIOLATION},
        {"a missing folder", "missing\\a.txt", [](const std::string &) { return INVALID_HANDLE_VALUE; },
         ExtractNotWritten, ERROR_PATH_NOT_FOUND},
        // The setup file's fault has no reason of the destination's.
        {"an entry whose bytes are cut", "a.txt",
         [](const std::string &) {
             // A size no allocation or read of the package can meet, so the fault lies in the
             // setup file and the error stays ERROR_SUCCESS.
             entryRecords[0].dataSize = INT32_MAX;
             return INVALID_HANDLE_VALUE;
         },
         ExtractDamaged, ERROR_SUCCESS},
    };
    for (const Case &c : cases) {
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", SmallFiles()))) << c.what;
        std::string target = destination / c.target;
        HANDLE held = c.arrange(target);
        FILE *source = OpenPackageSource();
        // A seed that no case expects, so a call that left the error untouched instead of storing
        // ERROR_SUCCESS would fail the check.
        DWORD error = 12345;
        EXPECT_EQ(c.outcome, ExtractEntryOutcome(source, 0, target.c_str(), NULL, &error)) << c.what;
        EXPECT_EQ(c.error, error) << c.what;
        if (source != NULL) fclose(source);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // Returns the target to normal attributes before the scratch folders are removed at the
        // end of the iteration.
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// With the tag, the bytes are checked as they stream: a mismatch writes nothing and keeps an old file whole.
// Without it, whatever another writer left in the reserved fields, the entry installs as stored.
TEST(ExtractEntry, ChecksumDecidesWhetherTheEntryIsWritten)
{
    // (5 << 20) / 2 is 2621440 bytes.
    const size_t kSeveralPieces = (5u << 20) / 2; // 2.5 MiB: the copy buffer is filled more than once
    struct Case {
        const char *what;
        size_t size;
        FixtureChecksums checksums;
        // The change receives the whole image, the entry's data position in it and the entry's
        // size, and patches the image in place.
        std::function<void(std::string &, size_t data, size_t size)> change;
        bool written;
    };
    const Case cases[] = {
        {"checksummed and intact", 3000, WithChecksums, [](std::string &, size_t, size_t) {}, true},
        {"checksummed over several pieces and intact", kSeveralPieces, WithChecksums,
         [](std::string &, size_t, size_t) {}, true},
        {"checksummed, a byte flipped", 3000, WithChecksums,
         [](std::string &i, size_t data, size_t) { FlipByte(i, data + 1234); }, false},
        {"checksummed, the first byte flipped", 3000, WithChecksums,
         [](std::string &i, size_t data, size_t) { FlipByte(i, data); }, false},
        {"checksummed over several pieces, the last byte flipped", kSeveralPieces, WithChecksums,
         [](std::string &i, size_t data, size_t size) { FlipByte(i, data + size - 1); }, false},
        {"checksummed, the stored CRC one off", 3000, WithChecksums,
         [](std::string &i, size_t, size_t) {
             // Going by the cases below, field 0 of entry 0 holds the CRC and field 1 the tag.
             // Adding one to the stored CRC keeps the tag, so the check runs and fails.
             size_t at = ReservedFieldOffset(i, 0, 0);
             PatchLe32(i, at, ReadLe32((const unsigned char *)&i[at]) + 1);
         },
         false},
        {"no checksum, a byte flipped: installed as stored", 3000, WithoutChecksums,
         [](std::string &i, size_t data, size_t) { FlipByte(i, data + 1234); }, true},
        {"a stray small number in reserved1: unchecked", 3000, WithoutChecksums,
         [](std::string &i, size_t, size_t) {
             // With field 1 set to 1 rather than the tag, the nonsense in field 0 is never
             // compared.
             PatchLe32(i, ReservedFieldOffset(i, 0, 0), 12345);
             PatchLe32(i, ReservedFieldOffset(i, 0, 1), 1);
         },
         true},
        {"reserved1 all ones: unchecked", 3000, WithoutChecksums,
         [](std::string &i, size_t, size_t) { PatchLe32(i, ReservedFieldOffset(i, 0, 1), -1); }, true},
        {"a wrong CRC without the tag: unchecked", 3000, WithChecksums,
         [](std::string &i, size_t, size_t) {
             // Clearing the tag in an image built with checksums turns the check off, so even the
             // wrong CRC 7 installs.
             PatchLe32(i, ReservedFieldOffset(i, 0, 0), 7);
             PatchLe32(i, ReservedFieldOffset(i, 0, 1), 0);
         },
         true},
    };
    for (const Case &c : cases) {
        for (bool withPrevious : {true, false}) {
            ScratchFolder package, destination;
            std::string image =
                BuildPackageImage(StubImage(), "T", "1", {{1, "a.txt", PatternBytes(c.size, 3)}}, nullptr, c.checksums);
            size_t data = EntryDataPosition(image, 0);
            // The change goes into the image before it is loaded, so the catalogue and setup.exe
            // both carry it.
            c.change(image, data, c.size);
            ASSERT_EQ(1, LoadImageAsCatalogue(package, image)) << c.what;
            if (withPrevious) {
                ASSERT_EQ(1, WriteWholeFile(destination / "target", "previous bytes"));
            }
            EXPECT_EQ(c.written ? 1 : 0, ExtractEntry(0, (destination / "target").c_str())) << c.what;
            if (c.written) {
                // Compared with the bytes as stored in the image, which for the unchecked flipped
                // case are the flipped ones, not the original pattern.
                EXPECT_TRUE(HoldsBytes(destination / "target", image.substr(data, c.size))) << c.what;
            } else if (withPrevious) {
                EXPECT_TRUE(HoldsBytes(destination / "target", "previous bytes")) << c.what;
            }
            // A refused new file must leave an empty folder; a refused replacement must leave only
            // the old file.
            EXPECT_EQ(c.written || withPrevious ? Tree{"target"} : Tree{}, ListTree(destination.path()))
                << c.what << (withPrevious ? ", over a previous file" : ", new file");
        }
    }
}

// A deflated entry is inflated into its file, and any stream that does not give exactly the bytes it records leaves
// the destination as it was: no partial file, an old file kept.
TEST(ExtractEntry, DeflatedEntryIsWrittenOnlyWhenItInflatesToWhatItRecords)
{
    // 5 << 20 is 5242880 bytes of original data.
    const size_t kSeveralPieces = 5u << 20; // the output share of the copy buffer is filled more than once
    // Overwrites the inflated size that the entry's data header records, leaving the stream itself
    // as built.
    auto recordSize = [](std::string &i, size_t data, uint32_t size) {
        PatchLe32(i, data + DEFLATED_SIZE_AT, (int32_t)size);
    };
    struct Case {
        const char *what;
        std::string original;
        std::function<void(std::string &, size_t data, size_t stored)> change;
        bool written;
    };
    const Case cases[] = {
        {"intact", CompressibleBytes(3000, 1), [](std::string &, size_t, size_t) {}, true},
        {"intact over several pieces", CompressibleBytes(kSeveralPieces, 2), [](std::string &, size_t, size_t) {},
         true},
        {"a byte of the stream changed", CompressibleBytes(kSeveralPieces, 3),
         [](std::string &i, size_t data, size_t stored) { FlipByte(i, data + stored / 2); }, false},
        {"the first byte of the stream changed", CompressibleBytes(3000, 4),
         [](std::string &i, size_t data, size_t) { FlipByte(i, data + DEFLATED_STREAM_AT); }, false},
        {"a bomb: 64 MiB of zeros recording 4 KiB", std::string(64u << 20, '\0'),
         [&](std::string &i, size_t data, size_t) { recordSize(i, data, 4096); }, false},
        {"recording a byte more than it gives", CompressibleBytes(3000, 5),
         [&](std::string &i, size_t data, size_t) { recordSize(i, data, 3001); }, false},
        {"recording 2 GiB", CompressibleBytes(3000, 6),
         [&](std::string &i, size_t data, size_t) { recordSize(i, data, 0x80000000u); }, false},
        {"the stream cut short", CompressibleBytes(3000, 7),
         [](std::string &i, size_t, size_t stored) {
             // Lowers the directory's stored size by 2, so the last two bytes of the deflated
             // stream are never read.
             PatchLe32(i, DirectoryRecordOffset(i, 0) + ENTRY_DATA_SIZE_AT, (int32_t)stored - 2);
         },
         false},
    };
    for (const Case &c : cases) {
        // The image is built and changed once per case, outside the withPrevious loop, since both
        // runs use the same bytes.
        std::string image =
            BuildPackageImage(StubImage(), "T", "1", {{1, "a.txt", c.original}}, nullptr, WithDeflatedEntries);
        size_t data = EntryDataPosition(image, 0);
        // The stored (deflated) length comes from the directory record, so changes can be aimed at
        // the stream's middle or end.
        size_t stored = (size_t)ReadLe32((const unsigned char *)&image[DirectoryRecordOffset(image, 0) + ENTRY_DATA_SIZE_AT]);
        c.change(image, data, stored);
        for (bool withPrevious : {true, false}) {
            ScratchFolder package, destination;
            ASSERT_EQ(1, LoadImageAsCatalogue(package, image)) << c.what;
            if (withPrevious) {
                ASSERT_EQ(1, WriteWholeFile(destination / "target", "previous bytes"));
            }
            EXPECT_EQ(c.written ? 1 : 0, ExtractEntry(0, (destination / "target").c_str())) << c.what;
            if (c.written) {
                EXPECT_TRUE(HoldsBytes(destination / "target", c.original)) << c.what;
            } else if (withPrevious) {
                EXPECT_TRUE(HoldsBytes(destination / "target", "previous bytes")) << c.what;
            }
            EXPECT_EQ(c.written || withPrevious ? Tree{"target"} : Tree{}, ListTree(destination.path()))
                << c.what << (withPrevious ? ", over a previous file" : ", new file");
        }
    }
}

// The setup file cut while an entry streams (a download overwritten, a share gone): the read comes up short
// after the first piece was written, and the destination is left as it was.
TEST(ExtractEntry, SetupFileCutWhileStreamingLeavesTheDestinationAsItWas)
{
    // 3 MiB, so the copy takes more than one piece and the cut falls after the first.
    const size_t kSize = 3u << 20;
    for (bool withPrevious : {true, false}) {
        for (FixtureChecksums checksums : {WithChecksums, WithoutChecksums}) {
            ScratchFolder package, destination;
            std::string image =
                BuildPackageImage(StubImage(), "T", "1", {{1, "a.txt", PatternBytes(kSize, 4)}}, nullptr, checksums);
            ASSERT_EQ(1, LoadImageAsCatalogue(package, image));
            if (withPrevious) {
                ASSERT_EQ(1, WriteWholeFile(destination / "target", "previous bytes"));
            }
            // Halfway into the entry's data: the first piece is already read by then, and the rest
            // of the read comes up short.
            size_t cutAt = EntryDataPosition(image, 0) + kSize / 2;
            std::string setupPath = package / "setup.exe";
            bool cut = false;
            // Runs on this thread when the extraction takes the sent message. It cuts setup.exe at
            // cutAt and records whether the cut succeeded.
            ActionWindow cutter([&](UINT) {
                HANDLE file = CreateFileA(setupPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                          OPEN_EXISTING, 0, NULL);
                LARGE_INTEGER at;
                at.QuadPart = (LONGLONG)cutAt;
                cut = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, at, NULL, FILE_BEGIN) &&
                      SetEndOfFile(file);
                CloseHandle(file);
            });
            // The send is already waiting before extraction starts, so the extraction's first look
            // at the queue takes it and the cut happens then.
            HANDLE sender = SendFromAnotherThread(cutter.handle());
            EXPECT_EQ(ExtractDamaged, ExtractLookingAtTheQueue(0, (destination / "target").c_str()));
            JoinSender(sender);
            // Shows that the damage came from the cut made while the entry streamed, and not from
            // an image that was broken from the start.
            EXPECT_TRUE(cut) << "the setup file was not cut during the copy";
            if (withPrevious) {
                EXPECT_TRUE(HoldsBytes(destination / "target", "previous bytes"));
            }
            // With no previous file, no partial file may remain, whether or not checksums were on.
            EXPECT_EQ(withPrevious ? Tree{"target"} : Tree{}, ListTree(destination.path()));
        }
    }
}

// Between pieces the copy takes messages sent by other threads (so the system sees the program alive), at its first
// piece in any case, but nothing posted, such as a click, is taken or dispatched in the middle of a run.
TEST(ExtractEntry, LongEntryAnswersSentMessagesAndLeavesPostedOnesQueued)
{
    ScratchFolder package, destination;
    std::string data = PatternBytes(3u << 20, 5);
    ASSERT_EQ(1, LoadImageAsCatalogue(package, BuildPackageImage(StubImage(), "T", "1", {{1, "a.txt", data}}, nullptr,
                                                                 WithChecksums)));
    // Marks whether a message was handled inside the extraction or after it, for the labels
    // recorded in handled.
    bool extracting = false;
    std::vector<std::string> handled;
    ActionWindow window([&](UINT message) {
        handled.push_back(std::string(message == WM_APP ? "sent" : "posted") + (extracting ? " during" : " after"));
    });
    // The posted message goes first, so it is already queued ahead of the send when extraction
    // begins.
    ASSERT_TRUE(PostMessageA(window.handle(), WM_APP + 1, 0, 0));
    HANDLE sender = SendFromAnotherThread(window.handle());
    // The high word of GetQueueStatus reports what is newly waiting; this proves the sent message
    // is pending before the run.
    ASSERT_TRUE(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) << "nothing was sent";
    extracting = true;
    EXPECT_EQ(ExtractWritten, ExtractLookingAtTheQueue(0, (destination / "a.txt").c_str()));
    extracting = false;
    JoinSender(sender);
    // Only the sent message was handled, and during the run. JoinSender's polling with PM_NOREMOVE
    // never dispatches the posted one.
    EXPECT_EQ(std::vector<std::string>{"sent during"}, handled);
    MSG message;
    // PM_REMOVE takes the posted message, proving it stayed queued, and leaves the queue empty for
    // later tests.
    ASSERT_TRUE(PeekMessageA(&message, window.handle(), 0, 0, PM_REMOVE)) << "the posted message was taken";
    EXPECT_EQ((UINT)(WM_APP + 1), message.message);
    EXPECT_TRUE(HoldsBytes(destination / "a.txt", data));
}
