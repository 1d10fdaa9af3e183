// Entry extraction: one read of the whole entry, written to a temporary file that then replaces the target.
#include "extract.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include "../globals.h"

// Names a file next to path that does not exist yet and creates it; INVALID_HANDLE_VALUE when none can be made.
static HANDLE CreateTemporaryNextTo(const char *path, char *temporary)
{
    size_t folderLength = 0;
    for (size_t i = 0; path[i] != '\0'; i++)
        if (path[i] == '\\' || path[i] == '/') folderLength = i + 1;
    static const char kPrefix[] = "~px";
    const size_t kSuffixLength = (sizeof kPrefix - 1) + 5; // prefix and five hex digits
    if (folderLength + kSuffixLength >= PATH_TEXT_SIZE) return INVALID_HANDLE_VALUE;

    unsigned seed = (unsigned)GetCurrentProcessId() * 7919u + (unsigned)GetTickCount();
    for (int attempt = 0; attempt < 64; attempt++) {
        memcpy(temporary, path, folderLength);
        snprintf(temporary + folderLength, PATH_TEXT_SIZE - folderLength, "%s%05x", kPrefix,
                 (seed + (unsigned)attempt * 40503u) & 0xFFFFFu);
        HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) return file;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

// Writes the bytes beside the target and only then replaces it, so a failed write never costs the old file.
static int WriteReplacing(const char *path, const char *data, DWORD size)
{
    char temporary[PATH_TEXT_SIZE];
    HANDLE file = CreateTemporaryNextTo(path, temporary);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    int ok = WriteFile(file, data, size, &written, NULL) && written == size;
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileA(temporary);
    return ok;
}

int ExtractEntry(int32_t index, const char *path)
{
    if (entryRecords == NULL || index < 0 || index >= entryRecordCount) return 0;
    const EntryRecord *record = &entryRecords[index];
    if (record->dataSize <= 0) return 0;

    FILE *source = fopen(modulePath, "rb");
    if (source == NULL) return 0;
    // The entry is read in one piece; a stream buffer would only add a copy.
    setvbuf(source, NULL, _IONBF, 0);
    size_t size = (size_t)record->dataSize;
    char *block = (char *)malloc(size);
    int ok = block != NULL && fseek(source, record->dataOffset, SEEK_SET) == 0 && fread(block, 1, size, source) == size;
    fclose(source);
    ok = ok && WriteReplacing(path, block, (DWORD)size);
    free(block);
    return ok;
}
