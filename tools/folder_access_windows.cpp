// File and folder access for the builder on Windows: the Win32 calls, on names in the ANSI code page.
#include "folder_access.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <direct.h>
#include <string.h>
#include <windows.h>
#include "../src/portable/package_format.h"
#include "../src/portable/path_text.h"
#include "../src/win32/code_page_traits.h"
#include "../src/win32/exact_ansi.h"
#include "folder_access_system.h"

const char kPathSeparator = '\\';

const LeadByteTable *PathLeadBytes()
{
    return &SystemCodePageTraits()->lead;
}

int EndsInSeparator(const std::string &path)
{
    // An empty path gives 0 before any scan. For example, "C:\\Tools\\" has a folder part as long
    // as itself and gives 1, and "C:" gives 1 through the second test. "C:\\Tools" gives 0.
    if (path.empty()) return 0;
    // "C:" names the drive's current folder: a separator after it would name its root instead.
    return FolderPartLength(path.c_str(), PathLeadBytes()) == path.size() || (path.size() == 2 && path[1] == ':');
}

// The same lead-byte table as EndsInSeparator is used, so both agree on where a separator stands.
// For example, "C:\\Tools\\a.txt" gives 9, the length of "C:\\Tools\\".
size_t FolderPartOf(const std::string &path)
{
    return FolderPartLength(path.c_str(), PathLeadBytes());
}

// Turns UTF-8 text into the ANSI spelling that the A calls below take. The text first goes to
// UTF-16, where bytes that are not valid UTF-8 are refused. It then goes to the code page, and
// only an exact form is accepted. Returns 1 with path set, or 0 with reason set.
int SystemPathOf(const std::string &text, std::string *path, std::string *reason)
{
    // The first call, with no buffer, only measures. Because -1 is passed as the length, the count
    // includes the terminating null.
    int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, NULL, 0);
    // At least one element, so &wide[0] is valid even when the measuring call has failed.
    std::wstring wide(wideLength > 0 ? (size_t)wideLength : 1, L'\0');
    if (wideLength <= 0 ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &wide[0], wideLength) != wideLength) {
        *reason = "it is not Unicode text";
        return 0;
    }
    // Every character takes at most two bytes of an ANSI code page.
    std::string ansi(2 * (size_t)wideLength + 1, '\0');
    ExactAnsiResult spelled = ExactAnsiText(wide.c_str(), CP_ACP, &ansi[0], ansi.size());
    // Any result but AnsiExact refuses the text. AnsiTooLong is told apart only to give its own
    // message.
    if (spelled != AnsiExact) {
        *reason = spelled == AnsiTooLong ? "it is longer than " + std::to_string(PATH_TEXT_SIZE - 1) + " characters"
                                         : "the system's ANSI code page " + std::to_string(GetACP()) +
                                               " has no exact form of it, and Windows would open a file of a "
                                               "look-alike name instead";
        return 0;
    }
    *path = ansi.c_str();
    return 1;
}

// Any failure to read the attributes counts as missing, not only a name that is absent. The folder
// test comes before the device test, and everything else counts as a file.
PathKind KindOfPath(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathOther;
    return PathFile;
}

std::string FullPath(const std::string &path)
{
    char full[4 * PATH_TEXT_SIZE];
    // A result that fits is the length without the null. When the buffer is too small, the result
    // is the size needed, which is at least sizeof full. Both that case and failure return path
    // unchanged.
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, NULL);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

std::string OwnProgramFolder()
{
    char path[4 * PATH_TEXT_SIZE];
    // With NULL, GetModuleFileNameA gives the running program's own path. A length equal to the
    // buffer size means the path was cut, so "" is returned for that as well as for failure.
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    if (length == 0 || length >= sizeof path) return std::string();
    return ParentOfFullPath(std::string(path, length));
}

static std::string WindowsError(DWORD code)
{
    // The common codes get short C-library style wording. Any other code is given as its number,
    // such as "Windows error 32".
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "No such file or directory"
           : code == ERROR_ACCESS_DENIED                                 ? "Permission denied"
           : code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS   ? "File exists"
                                        : "Windows error " + std::to_string((unsigned long)code);
}

// A stream on an open handle; the handle is closed on failure.
static FILE *StreamOfHandle(HANDLE handle, int flags, const char *mode, std::string *reason)
{
    // Once this succeeds, the descriptor owns the handle, which is why a later failure closes it
    // with _close and not CloseHandle. When it fails, the handle is still ours and is closed here.
    int descriptor = _open_osfhandle((intptr_t)handle, flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        *reason = "cannot make a stream of the file";
        return NULL;
    }
    FILE *stream = _fdopen(descriptor, mode);
    if (stream == NULL) {
        _close(descriptor);
        *reason = "cannot make a stream of the file";
    }
    return stream;
}

int StampOfStream(FILE *stream, FileStamp *stamp)
{
    BY_HANDLE_FILE_INFORMATION information;
    // The stamp comes from the open handle, not the path, so it describes the very file being
    // read.
    HANDLE handle = (HANDLE)_get_osfhandle(_fileno(stream));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return 0;
    // The two 32-bit halves make the size. For example, high 1 and low 0 give 4294967296.
    stamp->size = (int64_t)(((uint64_t)information.nFileSizeHigh << 32) | information.nFileSizeLow);
    // The last-write FILETIME is kept as its two halves, high in modified and low in
    // modifiedFraction, not as seconds and a fraction.
    stamp->modified = (int64_t)information.ftLastWriteTime.dwHighDateTime;
    stamp->modifiedFraction = (int64_t)information.ftLastWriteTime.dwLowDateTime;
    return 1;
}

int EndFileHere(FILE *stream)
{
    long position = ftell(stream);
    // Buffered writes are flushed before the cut so they cannot land afterwards and lengthen the
    // file again. Returns 1 only when ftell, the flush and _chsize_s all succeed.
    return position >= 0 && fflush(stream) == 0 && _chsize_s(_fileno(stream), (__int64)position) == 0;
}

FILE *OpenRegularFile(const std::string &path, std::string *reason)
{
    // Attributes are checked first only so that folders and devices get their own reasons. The
    // open below can still fail, for example on permissions.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *reason = WindowsError(GetLastError());
        return NULL;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *reason = "it is a folder, not a file";
        return NULL;
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        *reason = "it is a device, not a regular file";
        return NULL;
    }
    // Sharing read and write lets the file open while another program holds it open for writing.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = WindowsError(GetLastError());
        return NULL;
    }
    // A pipe or a console passes the attribute test under some names; its handle tells.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        *reason = "it is not a regular file (a pipe or a device)";
        return NULL;
    }
    return StreamOfHandle(handle, _O_RDONLY, "rb", reason);
}

// Opens a file that ListFolder found and checks it is still that file. It checks the disk type,
// then for a reparse point, then folder and device attributes. Last, it compares volume and index,
// but only when seen.known is set. replaced is true for every refusal after the open succeeds, and
// false when the open itself fails.
FILE *OpenListedFile(const std::string &path, const FileIdentity &seen, bool *replaced, std::string *reason)
{
    *replaced = false;
    // The reparse point itself, should one have taken the file's place, never what it leads to.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = WindowsError(GetLastError());
        return NULL;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const char *refusal = NULL;
    // Short-circuit order means information is read only for a disk handle.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information))
        refusal = "it is no regular file now, not the file that the folder held when it was read";
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refusal = "it is a link (a reparse point) now, not the file that the folder held when it was read";
    else if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        refusal = "it is no regular file now, not the file that the folder held when it was read";
    else if (seen.known && (information.dwVolumeSerialNumber != seen.volume ||
                            (((uint64_t)information.nFileIndexHigh << 32) | information.nFileIndexLow) != seen.index))
        refusal = "another file took its place after the folder was read";
    *replaced = refusal != NULL;
    // The handle is closed here only on refusal. Otherwise StreamOfHandle takes it over.
    if (refusal != NULL) {
        CloseHandle(handle);
        *reason = refusal;
    }
    // The stream takes the handle, and closes it when it cannot be made.
    return refusal == NULL ? StreamOfHandle(handle, _O_RDONLY, "rb", reason) : NULL;
}

// The identity of the item at wide path itself, a reparse point's own; unknown when it cannot be opened.
static FileIdentity ListedIdentity(const std::wstring &path)
{
    FileIdentity identity;
    // Access 0 reads only metadata. FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, and full
    // sharing keeps the open from clashing with other holders.
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    // When the item cannot be opened, the identity is returned as it was constructed.
    if (handle == INVALID_HANDLE_VALUE) return identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information)) {
        identity.known = true;
        identity.volume = information.dwVolumeSerialNumber;
        identity.index = ((uint64_t)information.nFileIndexHigh << 32) | information.nFileIndexLow;
    }
    CloseHandle(handle);
    return identity;
}

// The volume and file index of path; 0 when it cannot be opened.
static int FileIdentity(const std::string &path, BY_HANDLE_FILE_INFORMATION *information)
{
    // Unlike ListedIdentity, this has no FILE_FLAG_OPEN_REPARSE_POINT, so a link is followed to
    // what it leads to.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    int ok = GetFileInformationByHandle(handle, information) != 0;
    CloseHandle(handle);
    return ok;
}

int SameFile(const std::string &a, const std::string &b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    // Two paths that cannot be opened, such as two missing ones, are never reported as the same.
    // Equality means the same volume serial and the same 64-bit index.
    return FileIdentity(a, &first) && FileIdentity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

int ReplaceWith(const std::string &temporary, const std::string &target, std::string *reason)
{
    // REPLACE_EXISTING lets an existing target be overwritten. WRITE_THROUGH makes the call return
    // only once the move has reached the disk.
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    *reason = WindowsError(GetLastError());
    return 0;
}

// Only the path is kept, so each later call looks the folder up again by name.
struct HeldFolder {
    std::string path;
};

HeldFolder *HoldFolder(const std::string &path, std::string *reason)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *reason = "it is not a folder";
        return NULL;
    }
    return new HeldFolder{path};
}

HeldFolder *HoldSubfolder(HeldFolder *folder, const std::string &name, std::string *reason)
{
    std::string path = JoinPath(folder->path, name);
    // The result is ignored because an existing folder is fine. The attribute check below decides,
    // and its own error is the one reported.
    CreateDirectoryA(path.c_str(), NULL);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *reason = "cannot make folder '" + path + "': " + WindowsError(GetLastError());
        return NULL;
    }
    // A junction or a symbolic link would lead the files somewhere else.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *reason = "'" + path + "' is a link (a reparse point); nothing is written through it";
        return NULL;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *reason = "'" + path + "' is not a folder";
        return NULL;
    }
    return new HeldFolder{path};
}

void ReleaseFolder(HeldFolder *folder)
{
    delete folder;
}

FILE *CreateNewFile(const std::string &path, int *taken, std::string *reason)
{
    // DELETE lets a stop mark the file to go with its handle (interrupted_build.cpp).
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        *taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED;
        *reason = WindowsError(code);
        return NULL;
    }
    *taken = 0;
    return StreamOfHandle(handle, _O_WRONLY, "wb", reason);
}

FILE *CreateNewFileIn(HeldFolder *folder, const std::string &name, int *taken, std::string *reason)
{
    return CreateNewFile(JoinPath(folder->path, name), taken, reason);
}

int RenameBetween(HeldFolder *fromFolder, const std::string &from, HeldFolder *toFolder, const std::string &to,
                  std::string *reason)
{
    std::string target = JoinPath(toFolder->path, to);
    DWORD attributes = GetFileAttributesA(target.c_str());
    // A missing target is fine. Only an existing reparse point is refused, and the source name is
    // not checked.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *reason = "'" + target + "' is a link (a reparse point)";
        return 0;
    }
    return ReplaceWith(JoinPath(fromFolder->path, from), target, reason);
}

int RemoveIn(HeldFolder *folder, const std::string &name)
{
    // Returns 1 only when the file was deleted.
    return DeleteFileA(JoinPath(folder->path, name).c_str()) != 0;
}

// The name as the code page comes closest to it, only to name it in a message.
static std::string ApproximateAnsi(const wchar_t *wide)
{
    char ansi[4 * PATH_TEXT_SIZE];
    // Flags 0 allow best-fit and default characters. "?" is returned when conversion fails or the
    // name does not fit.
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, NULL, NULL) == 0) return "?";
    return ansi;
}

// Lists through the wide API so that true names are seen. Each name must have an exact ANSI form,
// or the whole listing fails. items is cleared only after the pattern converts, and "." and ".."
// are skipped.
int ListFolder(const std::string &folder, std::vector<FolderItem> *items, std::string *error)
{
    std::string pattern = JoinPath(folder, "*");
    // With CP_ACP and MB_ERR_INVALID_CHARS, bytes that are not valid in the code page are refused.
    int wideLength = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pattern.c_str(), -1, NULL, 0);
    std::wstring widePattern(wideLength > 0 ? (size_t)wideLength : 1, L'\0');
    if (wideLength == 0 ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pattern.c_str(), -1, &widePattern[0], wideLength) == 0) {
        *error = "cannot read folder '" + folder + "': the name is not text of the ANSI code page";
        return 0;
    }
    // The pattern without its '*': the folder and a separator, before each item's name.
    std::wstring wideFolder = widePattern.c_str();
    // Copying by c_str() stopped at the null that wideLength counted, so this removes the '*'. For
    // example, L"C:\\Docs\\*" becomes L"C:\\Docs\\".
    wideFolder.pop_back();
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
        // Inside do-while, continue still goes through FindNextFileW, so skipping an entry moves
        // on to the next.
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        char name[PATH_TEXT_SIZE];
        // The exact ANSI name is what later A calls on the item, such as OpenListedFile, will use.
        ExactAnsiResult spelled = ExactAnsiText(found.cFileName, CP_ACP, name, sizeof name);
        if (spelled != AnsiExact) {
            *error = "cannot pack '" + JoinPath(folder, ApproximateAnsi(found.cFileName)) + "': " +
                     (spelled == AnsiTooLong ? "its name is longer than 259 bytes"
                                             : "its name has no exact form in the ANSI code page");
            ok = 0;
            break;
        }
        // The reparse test comes first, so a junction, which also carries the folder attribute, is
        // reported as a link.
        PathKind kind = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? PathLink
                        : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? PathFolder
                        : (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)      ? PathOther
                                                                                : PathFile;
        char text[4 * PATH_TEXT_SIZE];
        // The UTF-8 text of the name. It is "" when the name does not fit.
        if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, text, sizeof text, NULL, NULL) == 0) text[0] = '\0';
        FolderItem listed;
        listed.name = name;
        listed.text = text;
        listed.kind = kind;
        // Only files get an identity, for OpenListedFile to compare when the file is opened later.
        if (kind == PathFile)
            listed.identity = ListedIdentity(wideFolder + found.cFileName);
        items->push_back(listed);
    } while (FindNextFileW(search, &found));
    // Checked only when the loop ended on its own. After a break, the last error is not
    // FindNextFileW's. Only ERROR_NO_MORE_FILES means the listing is complete.
    if (ok && GetLastError() != ERROR_NO_MORE_FILES) {
        *error = "cannot read all of folder '" + folder + "'";
        ok = 0;
    }
    // The search handle is closed on every path once FindFirstFileW has succeeded.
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
    // _rmdir removes only an empty folder and returns 1 only then.
    return _rmdir(path.c_str()) == 0;
}
