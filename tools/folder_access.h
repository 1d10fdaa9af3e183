// The builder's few file and folder operations (list, make, remove, test, open without following links), one
// implementation per system behind them.
#ifndef FOLDER_ACCESS_H
#define FOLDER_ACCESS_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "../src/portable/path_text.h"

enum PathKind { PathMissing, PathFile, PathFolder, PathLink, PathOther };

// Which file an item is, as the system tells files apart (device and inode; volume and file index), so that a later
// open can tell whether it reached the same file; known is false where the listing could not tell.
struct FileIdentity {
    bool known = false;
    uint64_t volume = 0;
    uint64_t index = 0;
};

struct FolderItem {
    std::string name;  // as the system's file functions take it (in the ANSI code page on Windows)
    std::string text;  // the same name as UTF-8, the author's text
    PathKind kind;  // the item itself, never what a link points to: PathLink for a symbolic link or reparse point
    FileIdentity identity;  // for a PathFile
};

// A path the author wrote (UTF-8) as the system's file functions take it: on Windows in the ANSI code page, and only
// when that spells it exactly, so that no file of a look-alike name is opened in its place; elsewhere as it is. 0 and
// the reason when it has no such form.
int SystemPathOf(const std::string &text, std::string *path, std::string *reason);

// What stands at path: PathMissing when nothing does (or it cannot be looked at).
PathKind KindOfPath(const std::string &path);

// The items of folder, without "." and "..", in no particular order. 0 and a one-line reason when the folder
// cannot be read, or on Windows when an item's name has no exact form in the ANSI code page, in which
// the builder opens files and the installer writes them.
int ListFolder(const std::string &folder, std::vector<FolderItem> *items, std::string *error);

// Makes one folder (its parent must exist); 0 and the system's reason when it cannot.
int MakeFolder(const std::string &path, std::string *error);

// Removes a folder that is empty; 0 when it is not or cannot be removed.
int RemoveEmptyFolder(const std::string &path);

// Which bytes lead a double-byte character in the paths the system hands over: on Windows those of the ANSI
// code page, where the second byte of a character may equal a backslash; elsewhere (UTF-8) none.
const LeadByteTable *PathLeadBytes();

// folder and name joined with the system's separator; none is added after one (or after a Windows drive).
std::string JoinPath(const std::string &folder, const std::string &name);

// An installer folder text ("Plugins\\Ecw\\") with the system's separators.
std::string NativeFolderText(const std::string &folderText);

// Opens a file for reading only when it is a regular file, checked before any open that could wait (a FIFO, a
// device); NULL and a one-line reason otherwise.
FILE *OpenRegularFile(const std::string &path, std::string *reason);

// Opens a file that a folder's listing showed (seen, its identity there) for reading, as OpenRegularFile does but
// without following a link (a symbolic link or a reparse point) and only when it is the very file seen: a link or
// another file put in its place since would lead the build to bytes the folder never held. NULL and a one-line
// reason otherwise; *replaced tells whether that was why.
FILE *OpenListedFile(const std::string &path, const FileIdentity &seen, bool *replaced, std::string *reason);

// What tells whether an open file changed between two looks: its size and its last modification, to the finest tick
// the system keeps.
struct FileStamp {
    int64_t size;
    int64_t modified;
    int64_t modifiedFraction;
};

// The stamp of an open file; 0 when the system does not give it.
int StampOfStream(FILE *stream, FileStamp *stamp);

inline bool SameStamp(const FileStamp &a, const FileStamp &b)
{
    return a.size == b.size && a.modified == b.modified && a.modifiedFraction == b.modifiedFraction;
}

// Ends an open file being written at its current position, dropping what lies after it (a longer stream written
// there before); 0 when that fails.
int EndFileHere(FILE *stream);

// Creates the new file path for writing; NULL and the reason when anything (a link included) has that name.
// *taken tells whether that was why.
FILE *CreateNewFile(const std::string &path, int *taken, std::string *reason);

// The folder that holds this program, or "" when the system does not say.
std::string OwnProgramFolder();

// 1 when both paths name one existing file or folder (through links, hard links or other spellings).
int SameFile(const std::string &a, const std::string &b);

// 1 when path (existing or not) would lie inside folder or one of its subfolders.
int LiesInside(const std::string &path, const std::string &folder);

// Gives the finished temporary file the name target in the same folder, replacing a file of that name and
// moving nothing aside; 0 and the system's reason when it cannot.
int ReplaceWith(const std::string &temporary, const std::string &target, std::string *reason);

// A folder held open, so that what is made in it stays in it even if a path to it changes meanwhile: on Linux
// every call is relative to its handle and follows no link; on Windows a reparse point met is refused.
struct HeldFolder;

// Holds the folder at path; NULL and the reason when it is not a folder.
HeldFolder *HoldFolder(const std::string &path, std::string *reason);
// Holds the folder name inside folder, making it first when it is missing; NULL and the reason when it cannot, or
// when name is a link.
HeldFolder *HoldSubfolder(HeldFolder *folder, const std::string &name, std::string *reason);
void ReleaseFolder(HeldFolder *folder);
// Creates the new file name inside folder for writing, as CreateNewFile does.
FILE *CreateNewFileIn(HeldFolder *folder, const std::string &name, int *taken, std::string *reason);
// Renames from in one folder to to in another (or the same), replacing a file named to; a link named to is
// replaced itself, never followed.
int RenameBetween(HeldFolder *fromFolder, const std::string &from, HeldFolder *toFolder, const std::string &to,
                  std::string *reason);
int RemoveIn(HeldFolder *folder, const std::string &name);

#endif
