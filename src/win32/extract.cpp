// Entry extraction: streamed (and inflated, where deflated) through one reused buffer, checked by its CRC-32; an old
// file is replaced only when done.
#include "extract.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>
#include "loaded_package.h"
#include "../portable/entry_stream.h"
#include "../portable/package_reader.h"
#include "code_page_traits.h"

// A file an interrupted run leaves behind is named "~px" with six letters or digits and ".tmp" (~px0k3z9q.tmp),
// so that it is told apart from the package's files; where the path leaves less room, the name is "~" and what
// fits of the letters, or a single letter in the last resort.
#define TEMPORARY_PREFIX "~px"
#define TEMPORARY_SUFFIX ".tmp"
#define TEMPORARY_RANDOM_LENGTH 6
#define TEMPORARY_FULL_LENGTH (sizeof TEMPORARY_PREFIX - 1 + TEMPORARY_RANDOM_LENGTH + sizeof TEMPORARY_SUFFIX - 1)

// Writes a temporary name of at most room bytes, and its zero, to name; the letters come from value.
static void TemporaryName(char *name, size_t room, unsigned value)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    size_t randomLength = room >= TEMPORARY_FULL_LENGTH ? TEMPORARY_RANDOM_LENGTH : room > 1 ? room - 1 : 1;
    char *p = name;
    if (room >= TEMPORARY_FULL_LENGTH) {
        memcpy(p, TEMPORARY_PREFIX, sizeof TEMPORARY_PREFIX - 1);
        p += sizeof TEMPORARY_PREFIX - 1;
    } else if (room > 1) {
        *p++ = '~';
    }
    for (size_t i = 0; i < randomLength; i++) {
        *p++ = kDigits[value % 36u];
        value /= 36u;
    }
    *p = '\0';
    if (room >= TEMPORARY_FULL_LENGTH) memcpy(p, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
}

// The name is shortened to the room the folder leaves, so every path that fits in 259 characters gets one.
HANDLE CreateTemporaryNextTo(const char *path, char *temporary)
{
    size_t folderLength = FolderPartLength(path, &SystemCodePageTraits()->lead);
    if (folderLength >= PATH_TEXT_SIZE - 1) return INVALID_HANDLE_VALUE;
    size_t room = PATH_TEXT_SIZE - 1 - folderLength;

    unsigned seed = (unsigned)GetCurrentProcessId() * 7919u + (unsigned)GetTickCount();
    for (int attempt = 0; attempt < 64; attempt++) {
        memcpy(temporary, path, folderLength);
        // The step is prime to 36, so even a one-letter name tries every letter.
        TemporaryName(temporary + folderLength, room, seed + (unsigned)attempt * 40507u);
        // Created under the target's own name it would be taken for the old file on a failure.
        if (lstrcmpiA(temporary, path) == 0) continue;
        HANDLE file = CreateFileA(temporary, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // A folder of that name refuses access rather than saying it exists; any other refusal (a folder we
        // may not write in) would refuse every name, so it is not asked again.
        DWORD attributes = GetFileAttributesA(temporary);
        if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
            !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            break;
    }
    return INVALID_HANDLE_VALUE;
}

// One buffer for every piece of every entry of the run: memory does not grow with an entry's size.
// Of the sizes from 64 KiB to 4 MiB, 1 MiB copied fastest (scripts/bench.sh shows the sweep), and it keeps the
// peak memory of the largest entry within about 1 MiB of the smallest one's.
#define COPY_BUFFER_SIZE (1u << 20)
static unsigned char copyBuffer[COPY_BUFFER_SIZE];

// The file a copy writes to, and who is told between its pieces that the program goes on.
struct PieceTarget {
    HANDLE file;
    const SignOfLife *alive;
};

static int WritePiece(void *context, const unsigned char *piece, size_t size)
{
    const PieceTarget *target = (const PieceTarget *)context;
    DWORD written = 0;
    int ok = WriteFile(target->file, piece, (DWORD)size, &written, NULL) && written == size;
    if (target->alive != NULL) target->alive->show(target->alive->context);
    return ok;
}

// Renames the open file to path where nothing stands there yet: one call on the handle that wrote it, where a
// rename by name opens the file again. 0 when a file stands there, or the system takes no rename on a handle.
static int NameOpenFile(HANDLE file, const char *path)
{
    union {
        FILE_RENAME_INFO info;
        unsigned char bytes[sizeof(FILE_RENAME_INFO) + PATH_TEXT_SIZE * sizeof(WCHAR)];
    } rename;
    memset(&rename, 0, sizeof rename);
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, rename.info.FileName, PATH_TEXT_SIZE);
    if (length <= 1) return 0;
    rename.info.ReplaceIfExists = FALSE;
    rename.info.FileNameLength = (DWORD)(length - 1) * sizeof(WCHAR);
    return SetFileInformationByHandle(file, FileRenameInfo, &rename.info, sizeof rename);
}

// The outcome of a stream's result: the setup file's fault, or the destination's. Every result is named, so that a
// new one cannot reach the user without a decision about whose fault it is.
static ExtractOutcome OutcomeOfStream(int streamed)
{
    switch ((EntryStreamResult)streamed) {
    case EntryStreamed: return ExtractWritten;
    case EntryUnreadable:
    case EntryChecksumMismatch:
    case EntryStreamDamaged:
    case EntryWrongSize:
    case EntryPropertiesRefused:
    case EntryNothingToStream: return ExtractDamaged;
    case EntryNotTakenOn:
    case EntryNoMemory: return ExtractNotWritten;
    }
    return ExtractDamaged;
}

// Streams the entry into the open temporary file, names it path where nothing stands there yet, and closes it;
// ExtractWritten only when every byte went, a carried checksum matched and the close succeeded. *named tells whether
// the file is under path now.
static ExtractOutcome StreamAndClose(HANDLE file, FILE *source, const EntryRecord *record, const char *path,
                                     const SignOfLife *alive, int *named)
{
    PieceTarget target = {file, alive};
    ExtractOutcome outcome =
        OutcomeOfStream(StreamEntry(source, record, copyBuffer, sizeof copyBuffer, WritePiece, &target));
    *named = outcome == ExtractWritten && NameOpenFile(file, path);
    if (!CloseHandle(file) && outcome == ExtractWritten) outcome = ExtractNotWritten;
    return outcome;
}

// 1 when no other program holds the file in a way that keeps it from being replaced now. ReplaceFile would
// refuse such a file in any case; Wine's then leaves a file of its own beside it.
static int ReplaceableNow(const char *path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

// Puts the completed temporary file in the old one's place. ReplaceFile rather than a rename: the file keeps
// its attributes, security, alternate streams and creation time, so a replaced plug-in is still the file that
// the user or an administrator set up.
static int ReplaceWithCompleted(const char *temporary, const char *path)
{
    return ReplaceFileA(path, temporary, NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL);
}

// 1 when the file at path may be replaced by the run. A read-only file must stay as it is, and a replacement does
// not ask (Wine replaces it without a word). A hidden or system file is left alone too, as opening it for writing
// would be refused. A file that another program holds could not be replaced whole.
static int MayReplace(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                       FILE_ATTRIBUTE_SYSTEM)))
        return 0;
    return ReplaceableNow(path);
}

int PutInPlace(const char *temporary, const char *path)
{
    if (MoveFileExA(temporary, path, 0)) return 1;
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED) return 0;
    return MayReplace(path) && ReplaceWithCompleted(temporary, path);
}

// Writes the bytes beside the target under a temporary name and only then puts them under the entry's name, so
// an interrupted run never leaves a cut file where the viewer would load it, and a failed write never costs the
// old file.
static ExtractOutcome WriteReplacing(const char *path, FILE *source, const EntryRecord *record,
                                     const SignOfLife *alive)
{
    char temporary[PATH_TEXT_SIZE];
    HANDLE file = CreateTemporaryNextTo(path, temporary);
    if (file == INVALID_HANDLE_VALUE) return ExtractNotWritten;
    int named = 0;
    ExtractOutcome outcome = StreamAndClose(file, source, record, path, alive, &named);
    if (outcome == ExtractWritten && !named && !PutInPlace(temporary, path)) outcome = ExtractNotWritten;
    if (outcome != ExtractWritten) DeleteFileA(temporary);
    return outcome;
}

FILE *OpenPackageSource(void)
{
    FILE *source = _wfopen(modulePath, L"rb");
    // Pieces are read straight into the copy buffer; a stream buffer would only add a copy.
    if (source != NULL) setvbuf(source, NULL, _IONBF, 0);
    return source;
}

ExtractOutcome ExtractEntryOutcome(FILE *source, int32_t index, const char *path, const SignOfLife *alive)
{
    if (source == NULL || entryRecords == NULL || index < 0 || index >= entryRecordCount) return ExtractNotWritten;
    const EntryRecord *record = &entryRecords[index];
    if (record->dataSize <= 0) return ExtractDamaged;
    // A file cut since loading cannot hold the entry: nothing is created for bytes that are not there.
    // A size that cannot be read (-1) holds no entry either.
    long packageEnd = PackageEnd(source);
    if (!SpanInsideFile(record->dataOffset, record->dataSize, packageEnd)) return ExtractDamaged;
    return WriteReplacing(path, source, record, alive);
}

int ExtractEntryFrom(FILE *source, int32_t index, const char *path)
{
    return ExtractEntryOutcome(source, index, path, NULL) == ExtractWritten;
}

int ExtractEntry(int32_t index, const char *path)
{
    FILE *source = OpenPackageSource();
    if (source == NULL) return 0;
    int ok = ExtractEntryFrom(source, index, path);
    fclose(source);
    return ok;
}
