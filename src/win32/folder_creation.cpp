// Folder creation: an existence test by entering the folder, else one make-folder attempt per backslash.
#include "folder_creation.h"

#include <string.h>
#include <windows.h>
#include "../portable/package_format.h"
#include "../portable/path_text.h"

void CreateFolderPath(char *folder, const LeadByteTable *lead)
{
    size_t length = strnlen(folder, PATH_TEXT_SIZE);
    if (length == 0 || length >= PATH_TEXT_SIZE) return;
    while (length > 0 && folder[length - 1] == ' ') folder[--length] = '\0';
    if (length == 0) return;
    // No room for the backslash: the text would have to be cut, and a cut text names another folder.
    if (!EnsureTrailingBackslash(folder, PATH_TEXT_SIZE, lead)) return;
    length = strlen(folder);

    // Saved in its wide form: the ANSI form of a folder whose name is outside the code page names another folder.
    WCHAR saved[PATH_TEXT_SIZE];
    DWORD savedLength = GetCurrentDirectoryW(PATH_TEXT_SIZE, saved);
    // Without a saved folder there is no way back, so the test that changes the folder is skipped.
    if (savedLength > 0 && savedLength < PATH_TEXT_SIZE && SetCurrentDirectoryA(folder)) {
        SetCurrentDirectoryW(saved);
        return;
    }

    char prefix[PATH_TEXT_SIZE];
    for (size_t i = 0; i < length; i += PathCharLength(folder + i, lead)) {
        if (folder[i] != '\\') continue;
        memcpy(prefix, folder, i);
        prefix[i] = '\0';
        CreateDirectoryA(prefix, NULL);
    }
}
