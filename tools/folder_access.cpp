// Folder listing, making and testing for the builder: the Win32 calls on Windows, POSIX calls elsewhere.
#include "folder_access.h"
#include "../src/install/path_text.h"

#include <errno.h>
#include <string.h>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#include "../src/package/package_format.h"
#include "../src/ui/exact_ansi.h"
#include "../src/ui/lead_bytes.h"
static const char kSeparator = '\\';
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
static const char kSeparator = '/';
#endif

const LeadByteTable *PathLeadBytes()
{
#ifdef _WIN32
    static LeadByteTable lead;
    static bool loaded;
    if (!loaded) {
        LoadLeadBytes(CP_ACP, &lead);
        loaded = true;
    }
    return &lead;
#else
    return &kSingleByteCharacters;
#endif
}

static int EndsInSeparator(const std::string &path)
{
    if (path.empty()) return 0;
#ifdef _WIN32
    // "C:" names the drive's current folder: a separator after it would name its root instead.
    return FolderPartLength(path.c_str(), PathLeadBytes()) == path.size() || (path.size() == 2 && path[1] == ':');
#else
    return path[path.size() - 1] == '/';
#endif
}

std::string JoinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty() || EndsInSeparator(folder)) return folder + name;
    return folder + kSeparator + name;
}

std::string NativeFolderText(const std::string &folderText)
{
    std::string native = folderText;
    for (char &c : native)
        if (c == '\\') c = kSeparator;
    return native;
}

#ifdef _WIN32

PathKind KindOfPath(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathOther;
    return PathFile;
}

// The name as the code page comes closest to it, only to name it in a message.
static std::string ApproximateAnsi(const wchar_t *wide)
{
    char ansi[4 * PATH_TEXT_SIZE];
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, NULL, NULL) == 0) return "?";
    return ansi;
}

int ListFolder(const std::string &folder, std::vector<FolderItem> *items, std::string *error)
{
    std::string pattern = JoinPath(folder, "*");
    int wideLength = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pattern.c_str(), -1, NULL, 0);
    std::wstring widePattern(wideLength > 0 ? (size_t)wideLength : 1, L'\0');
    if (wideLength == 0 ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pattern.c_str(), -1, &widePattern[0], wideLength) == 0) {
        *error = "cannot read folder '" + folder + "': the name is not text of the ANSI code page";
        return 0;
    }
    items->clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return 1;  // a drive's empty root has not even "." and ".."
        *error = "cannot read folder '" + folder + "' (Windows error " + std::to_string((unsigned long)code) + ")";
        return 0;
    }
    int ok = 1;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        char name[PATH_TEXT_SIZE];
        ExactAnsiResult spelled = ExactAnsiText(found.cFileName, CP_ACP, name, sizeof name);
        if (spelled != AnsiExact) {
            *error = "cannot pack '" + JoinPath(folder, ApproximateAnsi(found.cFileName)) + "': " +
                     (spelled == AnsiTooLong ? "its name is longer than 259 bytes"
                                             : "its name has no exact form in the ANSI code page");
            ok = 0;
            break;
        }
        PathKind kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathFolder
                        : (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? PathOther
                                                                            : PathFile;
        items->push_back({name, kind});
    } while (FindNextFileW(search, &found));
    if (ok && GetLastError() != ERROR_NO_MORE_FILES) {
        *error = "cannot read all of folder '" + folder + "'";
        ok = 0;
    }
    FindClose(search);
    return ok;
}

int MakeFolder(const std::string &path, std::string *error)
{
    if (_mkdir(path.c_str()) == 0) return 1;
    *error = strerror(errno);
    return 0;
}

int RemoveEmptyFolder(const std::string &path)
{
    return _rmdir(path.c_str()) == 0;
}

#else

PathKind KindOfPath(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return PathMissing;
    if (S_ISDIR(status.st_mode)) return PathFolder;
    if (S_ISREG(status.st_mode)) return PathFile;
    return PathOther;
}

int ListFolder(const std::string &folder, std::vector<FolderItem> *items, std::string *error)
{
    DIR *listing = opendir(folder.c_str());
    if (listing == NULL) {
        *error = "cannot read folder '" + folder + "': " + strerror(errno);
        return 0;
    }
    items->clear();
    int ok = 1;
    for (;;) {
        errno = 0;
        struct dirent *item = readdir(listing);
        if (item == NULL) {
            if (errno != 0) {
                *error = "cannot read all of folder '" + folder + "': " + strerror(errno);
                ok = 0;
            }
            break;
        }
        std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        PathKind kind = KindOfPath(JoinPath(folder, name));
        items->push_back({name, kind == PathMissing ? PathOther : kind});
    }
    closedir(listing);
    return ok;
}

int MakeFolder(const std::string &path, std::string *error)
{
    if (mkdir(path.c_str(), 0777) == 0) return 1;
    *error = strerror(errno);
    return 0;
}

int RemoveEmptyFolder(const std::string &path)
{
    return rmdir(path.c_str()) == 0;
}

#endif
