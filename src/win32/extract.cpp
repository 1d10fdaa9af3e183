// Entry extraction: streamed (and decoded, where compressed) through one reused buffer, checked by its CRC-32; an
// old file is replaced only when done.
#include "extract.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>
#include "code_page_traits.h"
#include "loaded_package.h"
#include "put_in_place.h"
#include "system_error.h"
#include "../portable/entry_stream.h"
#include "../portable/lzma_chain.h"
#include "../portable/package_reader.h"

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
