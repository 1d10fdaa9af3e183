// File and folder access for the builder on Linux and other POSIX systems: the POSIX calls, on UTF-8 names.
#include "folder_access.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "../src/portable/path_text.h"
#include "folder_access_system.h"

// The separator that JoinPath adds between a folder and a name, and that NativeFolderText puts in
// place of each backslash of an installer folder text.
const char kPathSeparator = '/';

// Paths here are UTF-8, where no byte leads a double-byte character, so the single-byte table
// serves every path.
const LeadByteTable *PathLeadBytes()
{
    return &kSingleByteCharacters;
}

int EndsInSeparator(const std::string &path)
{
    return !path.empty() && path[path.size() - 1] == '/';
}

// The length of the folder part, up to and including the last '/', or 0 when there is none: "/a/b"
// gives 3 ("/a/"), which ParentOfFullPath trims to "/a"; "/a" gives 1, the root "/", which it
// keeps.
size_t FolderPartOf(const std::string &path)
{
    size_t last = path.rfind('/');
    return last == std::string::npos ? 0 : last + 1;
}

// POSIX calls take the UTF-8 text as it is, so every text has a form and reason is never set.
int SystemPathOf(const std::string &text, std::string *path, std::string *)
{
    *path = text;
    return 1;
}

// stat follows links, so a link to a folder counts as PathFolder, and a dangling link or any
// failing stat counts as PathMissing; PathLink comes only from ListFolder's lstat.
PathKind KindOfPath(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return PathMissing;
    if (S_ISDIR(status.st_mode)) return PathFolder;
    if (S_ISREG(status.st_mode)) return PathFile;
    return PathOther;
}

// A relative path is joined to the working folder without resolving "." or ".."; when getcwd fails
// the path comes back as given, still relative.
std::string FullPath(const std::string &path)
{
    if (!path.empty() && path[0] == '/') return path;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == NULL) return path;
    return JoinPath(here, path);
}

std::string OwnProgramFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating NUL; a length that fills the whole buffer may be cut short,
    // so it gives "" like a failure. Where /proc/self/exe does not exist, readlink fails and the
    // result is "".
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || (size_t)length >= sizeof path) return std::string();
    return ParentOfFullPath(std::string(path, (size_t)length));
}

int StampOfStream(FILE *stream, FileStamp *stamp)
{
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) return 0;
    stamp->size = (int64_t)status.st_size;
    // Seconds and nanoseconds of the last modification, so two writes within one second still
    // differ.
    stamp->modified = (int64_t)status.st_mtim.tv_sec;
    stamp->modifiedFraction = (int64_t)status.st_mtim.tv_nsec;
    return 1;
}

int EndFileHere(FILE *stream)
{
    long position = ftell(stream);
    // ftell counts bytes still in the stream's buffer, so fflush must reach the descriptor before
    // ftruncate cuts it there, or the cut would drop them.
    return position >= 0 && fflush(stream) == 0 && ftruncate(fileno(stream), (off_t)position) == 0;
}

FILE *OpenRegularFile(const std::string &path, std::string *reason)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        *reason = strerror(errno);
        return NULL;
    }
    if (!S_ISREG(status.st_mode)) {
        *reason = S_ISDIR(status.st_mode) ? "it is a folder, not a file"
                                          : "it is not a regular file (a pipe, a device or a socket)";
        return NULL;
    }
    // Without waiting, should a pipe have taken the file's place since it was looked at; checked again once open.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        *reason = strerror(errno);
        return NULL;
    }
    int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        *reason = "it is not a regular file";
        return NULL;
    }
    // On success the stream owns the descriptor and fclose closes it; on failure it is closed
    // here.
    FILE *stream = fdopen(descriptor, "rb");
    if (stream == NULL) {
        *reason = strerror(errno);
        close(descriptor);
    }
    return stream;
}

FILE *OpenListedFile(const std::string &path, const FileIdentity &seen, bool *replaced, std::string *reason)
{
    *replaced = false;
    // Without waiting, should a pipe have taken the file's place.
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        *replaced = errno == ELOOP;
        *reason = *replaced ? "it is a symbolic link now, not the file that the folder held when it was read"
                            : strerror(errno);
        return NULL;
    }
    struct stat status;
    int flags = fcntl(descriptor, F_GETFL);
    FILE *stream = NULL;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        *replaced = true;
        *reason = "it is no regular file now, not the file that the folder held when it was read";
    } else if (seen.known && ((uint64_t)status.st_dev != seen.volume || (uint64_t)status.st_ino != seen.index)) {
        *replaced = true;
        *reason = "another file took its place after the folder was read";
    } else if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *reason = strerror(errno);
    } else if ((stream = fdopen(descriptor, "rb")) == NULL) {
        *reason = strerror(errno);
    }
    // Every failing branch above leaves no stream, so the descriptor is closed here; on success
    // the stream owns it.
    if (stream == NULL) close(descriptor);
    return stream;
}

int SameFile(const std::string &a, const std::string &b)
{
    // stat follows links on both paths, so a link and its target compare equal; either path
    // missing gives 0.
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int ReplaceWith(const std::string &temporary, const std::string &target, std::string *reason)
{
    // rename replaces an existing target in one step, so the name always leads to either the old
    // file or the new one.
    if (rename(temporary.c_str(), target.c_str()) == 0) return 1;
    *reason = strerror(errno);
    return 0;
}

struct HeldFolder {
    // The handle that every *at call below is relative to; it is owned by the HeldFolder and
    // closed by ReleaseFolder.
    int descriptor;
};

HeldFolder *HoldFolder(const std::string &path, std::string *reason)
{
    // O_DIRECTORY makes the open fail for anything but a folder; here path is opened with links
    // followed, unlike HoldSubfolder.
    int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        *reason = strerror(errno);
        return NULL;
    }
    return new HeldFolder{descriptor};
}

HeldFolder *HoldSubfolder(HeldFolder *folder, const std::string &name, std::string *reason)
{
    // EEXIST is accepted so that a folder made by an earlier entry is reused; whatever exists
    // under name is then judged by the openat below.
    if (mkdirat(folder->descriptor, name.c_str(), 0777) != 0 && errno != EEXIST) {
        *reason = "cannot make folder '" + name + "': " + strerror(errno);
        return NULL;
    }
    // Opened without following a link, so that a link put in its place cannot lead the files elsewhere.
    int descriptor = openat(folder->descriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        *reason = errno == ELOOP || errno == ENOTDIR ? "'" + name + "' is a link or no folder; nothing is written through it"
                                                     : "cannot open folder '" + name + "': " + strerror(errno);
        return NULL;
    }
    return new HeldFolder{descriptor};
}

void ReleaseFolder(HeldFolder *folder)
{
    if (folder == NULL) return;
    close(folder->descriptor);
    delete folder;
}

// O_EXCL refuses any existing name, a link (even a dangling one) included.
static FILE *CreateNewFileAt(int folder, const std::string &name, int *taken, std::string *reason)
{
    // Mode 0666 is reduced by the process's umask.
    int descriptor = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    *taken = descriptor < 0 && errno == EEXIST;
    if (descriptor < 0) {
        *reason = strerror(errno);
        return NULL;
    }
    FILE *stream = fdopen(descriptor, "wb");
    if (stream == NULL) {
        *reason = strerror(errno);
        close(descriptor);
    }
    return stream;
}

FILE *CreateNewFile(const std::string &path, int *taken, std::string *reason)
{
    // AT_FDCWD resolves a relative path against the working folder, as open would.
    return CreateNewFileAt(AT_FDCWD, path, taken, reason);
}

FILE *CreateNewFileIn(HeldFolder *folder, const std::string &name, int *taken, std::string *reason)
{
    return CreateNewFileAt(folder->descriptor, name, taken, reason);
}

int RenameBetween(HeldFolder *fromFolder, const std::string &from, HeldFolder *toFolder, const std::string &to,
                  std::string *reason)
{
    // A link named to is replaced itself; nothing is written where it points.
    if (renameat(fromFolder->descriptor, from.c_str(), toFolder->descriptor, to.c_str()) == 0) return 1;
    *reason = strerror(errno);
    return 0;
}

int RemoveIn(HeldFolder *folder, const std::string &name)
{
    // Flag 0 removes only a non-folder name; an empty folder needs AT_REMOVEDIR.
    return unlinkat(folder->descriptor, name.c_str(), 0) == 0;
}

int ListFolder(const std::string &folder, std::vector<FolderItem> *items, std::string *error)
{
    DIR *listing = opendir(folder.c_str());
    if (listing == NULL) {
        *error = "cannot read folder '" + folder + "': " + strerror(errno);
        return 0;
    }
    // Cleared only once the folder opened, so on that failure the caller's items stay as they
    // were.
    items->clear();
    int ok = 1;
    for (;;) {
        // readdir returns NULL both at the end and on an error, and only errno tells them apart,
        // so it is reset before each call.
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
        // The item itself: a link is reported as one, never as what it points to.
        struct stat status;
        FolderItem listed;
        listed.name = name;
        listed.text = name;
        listed.kind = PathOther;
        // When lstat fails, the item stays PathOther with an unknown identity, and OpenListedFile
        // then skips its identity check.
        if (lstat(JoinPath(folder, name).c_str(), &status) == 0) {
            listed.kind = S_ISLNK(status.st_mode) ? PathLink : S_ISDIR(status.st_mode) ? PathFolder
                                                           : S_ISREG(status.st_mode)   ? PathFile
                                                                                       : PathOther;
            listed.identity.known = true;
            listed.identity.volume = (uint64_t)status.st_dev;
            listed.identity.index = (uint64_t)status.st_ino;
        }
        items->push_back(listed);
    }
    closedir(listing);
    return ok;
}

int MakeFolder(const std::string &path, std::string *error)
{
    // The parent must exist; mode 0777 is reduced by the umask, and an existing name fails with
    // EEXIST.
    if (mkdir(path.c_str(), 0777) == 0) return 1;
    *error = strerror(errno);
    return 0;
}

int RemoveEmptyFolder(const std::string &path)
{
    // rmdir fails on a folder that still holds anything, which is what keeps this removal to empty
    // folders.
    return rmdir(path.c_str()) == 0;
}
