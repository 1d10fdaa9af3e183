// Entry extraction: streamed (and inflated, where deflated) through one reused buffer, checked by its CRC-32; an old
// file is replaced only when done.
#include "extract.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>
#include "code_page_traits.h"
#include "loaded_package.h"
#include "system_error.h"
#include "../portable/entry_stream.h"
#include "../portable/lzma_chain.h"
#include "../portable/package_reader.h"
#include "../portable/temporary_name.h"

// The name is shortened to the room the folder leaves, so every path that fits in 259 characters gets one. The builder
// has a loop of its own (CreateTemporaryFile): its names are numbered so that its next run finds a killed run's file
// and removes it, while these are drawn, so that two installers writing into one folder at once seldom meet, and
// stay in the user's folder; this loop also tells a folder that bears the name from a folder it may not write in.
HANDLE CreateTemporaryNextTo(const char *path, char *temporary)
{
    size_t folderLength = FolderPartLength(path, &SystemCodePageTraits()->lead);
    if (folderLength >= PATH_TEXT_SIZE - 1) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    size_t room = PATH_TEXT_SIZE - 1 - folderLength;

    unsigned seed = (unsigned)GetCurrentProcessId() * 7919u + (unsigned)GetTickCount();
    for (int attempt = 0; attempt < 64; attempt++) {
        memcpy(temporary, path, folderLength);
        // The step is prime to 36, so even a one-letter name tries every letter.
        InstallerTemporaryName(temporary + folderLength, room, seed + (unsigned)attempt * 40507u);
        // Created under the target's own name it would be taken for the old file on a failure.
        if (lstrcmpiA(temporary, path) == 0) continue;
        HANDLE file = CreateFileA(temporary, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // A folder of that name refuses access rather than saying it exists; any other refusal (a folder we
        // may not write in) would refuse every name, so it is not asked again.
        DWORD attributes = GetFileAttributesA(temporary);
        // The creation's own reason is the one that tells why, not the look at the name.
        SetLastError(error);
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

// The file a copy writes to, who is told between its pieces that the program goes on, and the system's reason
// when a piece did not go.
struct PieceTarget {
    HANDLE file;
    const SignOfLife *alive;
    DWORD error;
};

static int WritePiece(void *context, const unsigned char *piece, size_t size)
{
    PieceTarget *target = (PieceTarget *)context;
    DWORD written = 0;
    int ok = 1;
    if (!WriteFile(target->file, piece, (DWORD)size, &written, NULL)) {
        ok = 0;
        target->error = GetLastError();
    } else if (written != size) {
        // A write that returns short without a failure has run out of room.
        ok = 0;
        target->error = ERROR_HANDLE_DISK_FULL;
    }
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
    case EntryChainBroken: return ExtractChainBroken;
    case EntryNotTakenOn:
    case EntryNoMemory: return ExtractNotWritten;
    }
    return ExtractDamaged;
}

// Where an entry's bytes come from: streamed from the setup file, or decoded ahead into memory.
struct EntryBytes {
    FILE *source;
    int32_t index;
    LzmaChain *chain;                  // for an entry of an LZMA chain: the run's state of its chains, or NULL
    const EntryRecord *record;
    const unsigned char *bytes; // when not NULL, all of the entry's bytes, already checked
    size_t size;
};

// Hands bytes held in memory to the file in pieces of the copy buffer's size, as a streamed entry's come.
static int WriteHeldBytes(const EntryBytes *entry, PieceTarget *target)
{
    for (size_t at = 0; at < entry->size; at += COPY_BUFFER_SIZE) {
        size_t piece = entry->size - at < COPY_BUFFER_SIZE ? entry->size - at : COPY_BUFFER_SIZE;
        if (!WritePiece(target, entry->bytes + at, piece)) return EntryNotTakenOn;
    }
    return EntryStreamed;
}

// Streams the entry into the open temporary file, names it path where nothing stands there yet, and closes it;
// ExtractWritten only when every byte went, a carried checksum matched and the close succeeded. *named tells whether
// the file is under path now; *error gets the system's reason when the outcome is ExtractNotWritten.
static ExtractOutcome StreamAndClose(HANDLE file, const EntryBytes *entry, const char *path, const SignOfLife *alive,
                                     int *named, DWORD *error)
{
    PieceTarget target = {file, alive, ERROR_SUCCESS};
    int streamed = entry->bytes != NULL
                       ? WriteHeldBytes(entry, &target)
                   : EntryIsChained(entry->record)
                       ? StreamChainedEntry(entry->source, entryRecords, entryRecordCount, entry->index, entry->chain,
                                            copyBuffer, sizeof copyBuffer, WritePiece, &target)
                       : StreamEntry(entry->source, entry->record, copyBuffer, sizeof copyBuffer, WritePiece, &target);
    ExtractOutcome outcome = OutcomeOfStream(streamed);
    if (outcome == ExtractNotWritten) *error = streamed == EntryNoMemory ? ERROR_NOT_ENOUGH_MEMORY : target.error;
    *named = outcome == ExtractWritten && NameOpenFile(file, path);
    if (!CloseHandle(file) && outcome == ExtractWritten) {
        outcome = ExtractNotWritten;
        *error = GetLastError();
    }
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
// would be refused. A file that another program holds could not be replaced whole. On 0, the last error is the
// system's word for the refusal, as a write to such a file would have met it.
static int MayReplace(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    DWORD refusal = ERROR_SUCCESS;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) refusal = ERROR_DIRECTORY_NOT_SUPPORTED;
    else if (attributes & FILE_ATTRIBUTE_READONLY) refusal = ERROR_FILE_READ_ONLY;
    else if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) refusal = ERROR_ACCESS_DENIED;
    if (refusal != ERROR_SUCCESS) {
        SetLastError(refusal);
        return 0;
    }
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
static ExtractOutcome WriteReplacing(const char *path, const EntryBytes *entry, const SignOfLife *alive,
                                     DWORD *error)
{
    char temporary[PATH_TEXT_SIZE];
    HANDLE file = CreateTemporaryNextTo(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return ExtractNotWritten;
    }
    int named = 0;
    ExtractOutcome outcome = StreamAndClose(file, entry, path, alive, &named, error);
    if (outcome == ExtractWritten && !named && !PutInPlace(temporary, path)) {
        outcome = ExtractNotWritten;
        *error = GetLastError();
    }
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

ExtractOutcome ExtractEntryOutcome(FILE *source, int32_t index, const char *path, const SignOfLife *alive,
                                   DWORD *systemError, LzmaChain *chain)
{
    DWORD unasked = ERROR_SUCCESS;
    if (systemError == NULL) systemError = &unasked;
    *systemError = ERROR_SUCCESS;
    if (source == NULL || entryRecords == NULL || index < 0 || index >= entryRecordCount) {
        // The package file cannot be read again, or no such entry is loaded: no reason of the destination's.
        return ExtractNotWritten;
    }
    const EntryRecord *record = &entryRecords[index];
    if (record->dataSize <= 0) return ExtractDamaged;
    // A file cut since loading cannot hold the entry: nothing is created for bytes that are not there.
    // A size that cannot be read (-1) holds no entry either.
    long packageEnd = PackageEnd(source);
    if (!SpanInsideFile(record->dataOffset, record->dataSize, packageEnd)) return ExtractDamaged;
    EntryBytes entry = {source, index, chain, record, NULL, 0};
    return WriteReplacing(path, &entry, alive, systemError);
}

void PassChainedEntry(FILE *source, int32_t index, LzmaChain *chain)
{
    if (source == NULL || chain == NULL || entryRecords == NULL || index < 0 || index >= entryRecordCount ||
        !EntryIsChained(&entryRecords[index]) || LzmaChainDecoded(chain, index))
        return;
    StreamChainedEntry(source, entryRecords, entryRecordCount, index, chain, copyBuffer, sizeof copyBuffer, NULL, NULL);
}

ExtractOutcome ExtractBytesOutcome(const unsigned char *bytes, size_t size, const char *path, const SignOfLife *alive,
                                   DWORD *systemError)
{
    DWORD unasked = ERROR_SUCCESS;
    if (systemError == NULL) systemError = &unasked;
    *systemError = ERROR_SUCCESS;
    EntryBytes entry = {NULL, -1, NULL, NULL, bytes, size};
    return bytes != NULL ? WriteReplacing(path, &entry, alive, systemError) : ExtractNotWritten;
}

int ExtractEntryFrom(FILE *source, int32_t index, const char *path)
{
    return ExtractEntryOutcome(source, index, path, NULL, NULL) == ExtractWritten;
}

int ExtractEntry(int32_t index, const char *path)
{
    FILE *source = OpenPackageSource();
    if (source == NULL) return 0;
    int ok = ExtractEntryFrom(source, index, path);
    fclose(source);
    return ok;
}
