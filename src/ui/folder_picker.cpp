// Folder picker: the shell's folder browser, opened on the current text, returning a folder text.
#include "folder_picker.h"

#include <string.h>
#include "globals.h"
#include "../portable/path_text.h"
#include "../portable/package_format.h"
#include "../win32/exact_ansi.h"
#include "installer_dialog.h"
#include "../win32/code_page_traits.h"

// Found when the picker first opens: loading shell32 and the libraries it pulls in was a good part of the
// installer's start under Wine, and most runs never browse.
BrowseForFolderFunction browseForFolder = NULL;
PathFromIdListFunction pathFromIdList = NULL;
typedef HRESULT(WINAPI *GetMallocFunction)(IMalloc **allocator);
static GetMallocFunction getMalloc = NULL;

static FARPROC ShellCall(HMODULE shell, const char *name)
{
    return shell != NULL ? GetProcAddress(shell, name) : NULL;
}

// Loads shell32 from the system folder, never from beside the setup file (a download folder holds anything),
// and fills in the calls still missing. It stays loaded: the picker may open again. 0 if any call is missing.
static int LoadShellCalls(void)
{
    if (browseForFolder != NULL && pathFromIdList != NULL && getMalloc != NULL) return 1;
    static const char kShellFile[] = "\\shell32.dll";
    char path[PATH_TEXT_SIZE];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    HMODULE shell = NULL;
    if (length > 0 && length < sizeof path - (sizeof kShellFile - 1)) {
        memcpy(path + length, kShellFile, sizeof kShellFile);
        shell = LoadLibraryA(path);
    }
    if (browseForFolder == NULL)
        browseForFolder = (BrowseForFolderFunction)(void *)ShellCall(shell, "SHBrowseForFolderA");
    if (pathFromIdList == NULL)
        pathFromIdList = (PathFromIdListFunction)(void *)ShellCall(shell, "SHGetPathFromIDListW");
    if (getMalloc == NULL) getMalloc = (GetMallocFunction)(void *)ShellCall(shell, "SHGetMalloc");
    return browseForFolder != NULL && pathFromIdList != NULL && getMalloc != NULL;
}

static void ReleaseIdList(LPITEMIDLIST list)
{
    IMalloc *allocator = NULL;
    if (getMalloc(&allocator) != S_OK || allocator == NULL) return;
    allocator->Free(list);
    allocator->Release();
}

int BrowseForDestination(HWND owner, char *folder)
{
    if (!LoadShellCalls()) return 0;
    char displayName[PATH_TEXT_SIZE];
    BROWSEINFOA info;
    memset(&info, 0, sizeof info);
    info.hwndOwner = owner;
    info.pidlRoot = NULL;
    info.pszDisplayName = displayName;
    info.lpszTitle = "Destination folder:";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    info.lParam = (LPARAM)folder;

    LPITEMIDLIST list = browseForFolder(&info);
    if (list == NULL) return 0;
    // The path goes to a buffer of our own first: the caller's text changes only on success. It is taken in
    // its wide form, because the ANSI one would put a look-alike where the code page lacks a character.
    wchar_t wide[PATH_TEXT_SIZE];
    wide[0] = L'\0';
    BOOL found = pathFromIdList(list, wide);
    ReleaseIdList(list);
    if (!found) return 0;
    wide[PATH_TEXT_SIZE - 1] = L'\0';
    char chosen[PATH_TEXT_SIZE];
    ExactAnsiResult spelled = ExactAnsiText(wide, CP_ACP, chosen, sizeof chosen);
    if (spelled == AnsiNotSpelled) {
        showMessageBox(owner, kDestinationNotSpelledMessage, captionText, VERDICT_FAILURE_STYLE);
        return 0;
    }
    // A path of 259 characters leaves no room for the backslash; cutting it would name another folder.
    if (spelled != AnsiExact || !EnsureTrailingBackslash(chosen, sizeof chosen, &SystemCodePageTraits()->lead)) return 0;
    memcpy(folder, chosen, strlen(chosen) + 1);
    return 1;
}

int CALLBACK BrowseCallback(HWND picker, UINT message, LPARAM parameter, LPARAM data)
{
    (void)parameter;
    if (message != BFFM_INITIALIZED) return 0;
    char selection[PATH_TEXT_SIZE];
    selection[0] = '\0';
    CopyPathText(selection, sizeof selection, (const char *)data);
    // The picker wants a folder without its trailing backslash, except a drive root such as C:\.
    size_t length = strlen(selection);
    if (length > 3 && EndsInBackslash(selection, &SystemCodePageTraits()->lead)) selection[length - 1] = '\0';
    SendMessageA(picker, BFFM_SETSELECTIONA, TRUE, (LPARAM)selection);
    return 0;
}
