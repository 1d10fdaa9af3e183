// Writing a file beside its place under a temporary name, then putting it in place: for every file the installer
// writes (each entry's, the install log), so that a cut or failed write never stands where the file belongs.
#include "put_in_place.h"

#include <string.h>
#include "code_page_traits.h"
#include "system_error.h"
#include "../portable/package_format.h"
#include "../portable/path_text.h"
#include "../portable/temporary_name.h"

// 1 when the file names a and b (no folder) are one file, as the file system compares names; a name the code page
// cannot read is compared byte for byte.
static int SameFileName(const char *a, const char *b)
{
    const CodePageTraits *traits = SystemCodePageTraits();
    uint16_t keyA[PATH_TEXT_SIZE];
    uint16_t keyB[PATH_TEXT_SIZE];
    if (NameKey(a, traits, keyA, PATH_TEXT_SIZE) < 0 || NameKey(b, traits, keyB, PATH_TEXT_SIZE) < 0)
        return strcmp(a, b) == 0;
    return CompareNameKeys(keyA, keyB) == 0;
}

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
        if (SameFileName(temporary + folderLength, path + folderLength)) continue;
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
