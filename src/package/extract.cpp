// Entry extraction: streamed through one reused buffer, checked by its CRC-32; an old file is replaced only when done.
#include "extract.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>
#include "../globals.h"
#include "entry_stream.h"
#include "package_reader.h"

// Names a file next to path that does not exist yet and creates it; INVALID_HANDLE_VALUE when none can be made.
// The name is shortened to the room the folder leaves, so every path that fits in 259 characters gets one.
static HANDLE CreateTemporaryNextTo(const char *path, char *temporary)
{
    size_t folderLength = 0;
    for (size_t i = 0; path[i] != '\0'; i++)
        if (path[i] == '\\' || path[i] == '/') folderLength = i + 1;
    if (folderLength >= PATH_TEXT_SIZE - 1) return INVALID_HANDLE_VALUE;
    size_t room = PATH_TEXT_SIZE - 1 - folderLength;
    size_t nameLength = room < 8 ? room : 8;

    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned seed = (unsigned)GetCurrentProcessId() * 7919u + (unsigned)GetTickCount();
    for (int attempt = 0; attempt < 64; attempt++) {
        memcpy(temporary, path, folderLength);
        // The step is prime to 36, so even a one-letter name tries every letter.
        unsigned value = seed + (unsigned)attempt * 40507u;
        size_t i = 0;
        if (nameLength > 1) temporary[folderLength + i++] = '~'; // marks the file as ours where there is room
        for (; i < nameLength; i++) {
            temporary[folderLength + i] = kDigits[value % 36u];
            value /= 36u;
        }
        temporary[folderLength + nameLength] = '\0';
        // Created under the target's own name it would be taken for the old file on a failure.
        if (lstrcmpiA(temporary, path) == 0) continue;
        HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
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

static DWORD lastSignOfLife;

// Lets the system see between two pieces that the program still takes messages, so a long run does not get
// the dialog marked as not responding. Nothing is removed or dispatched: no click acts in the middle of a run.
// A look at the queue costs a tenth of writing a small entry under Wine, so it is taken only when the last one
// is SIGN_OF_LIFE_INTERVAL_MS old, far inside the seconds after which a window counts as hung.
static void ShowSignOfLife(void)
{
    DWORD now = GetTickCount();
    if (now - lastSignOfLife < SIGN_OF_LIFE_INTERVAL_MS) return;
    lastSignOfLife = now;
    MSG message;
    PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE);
}

static int WritePiece(void *context, const unsigned char *piece, size_t size)
{
    HANDLE file = *(HANDLE *)context;
    DWORD written = 0;
    int ok = WriteFile(file, piece, (DWORD)size, &written, NULL) && written == size;
    ShowSignOfLife();
    return ok;
}

// Streams the entry into an open file and closes it; 1 only when every byte went, a carried checksum
// matched and the close succeeded.
static int StreamAndClose(HANDLE file, FILE *source, const EntryRecord *record)
{
    int ok = StreamEntry(source, record, copyBuffer, sizeof copyBuffer, WritePiece, &file) == EntryStreamed;
    return CloseHandle(file) && ok;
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

// Writes the bytes beside the target and only then replaces it, so a failed write never costs the old file.
static int WriteReplacing(const char *path, FILE *source, const EntryRecord *record)
{
    // Where no file stands yet there is nothing to lose: the target itself is written, which spares a
    // temporary name and a rename per entry. A failed write takes away only what it made.
    HANDLE target = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (target != INVALID_HANDLE_VALUE) {
        int ok = StreamAndClose(target, source, record);
        if (!ok) DeleteFileA(path);
        return ok;
    }
    // A read-only file must stay as it is, and a replacement does not ask (Wine replaces it without a word).
    // A hidden or system file is left alone too, as opening it for writing would be refused.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                       FILE_ATTRIBUTE_SYSTEM)))
        return 0;
    if (!ReplaceableNow(path)) return 0;
    char temporary[PATH_TEXT_SIZE];
    HANDLE file = CreateTemporaryNextTo(path, temporary);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int ok = StreamAndClose(file, source, record) && ReplaceWithCompleted(temporary, path);
    if (!ok) DeleteFileA(temporary);
    return ok;
}

int ExtractEntry(int32_t index, const char *path)
{
    if (entryRecords == NULL || index < 0 || index >= entryRecordCount) return 0;
    const EntryRecord *record = &entryRecords[index];
    if (record->dataSize <= 0) return 0;

    FILE *source = _wfopen(modulePath, L"rb");
    if (source == NULL) return 0;
    // Pieces are read straight into the copy buffer; a stream buffer would only add a copy.
    setvbuf(source, NULL, _IONBF, 0);
    // A file cut since loading cannot hold the entry: nothing is created for bytes that are not there.
    // A size that cannot be read (-1) holds no entry either.
    long packageEnd = PackageEnd(source);
    int ok = SpanInsideFile(record->dataOffset, record->dataSize, packageEnd) && WriteReplacing(path, source, record);
    fclose(source);
    return ok;
}
