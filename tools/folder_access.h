// The builder's few folder operations (list, make, remove, test), one implementation per system behind them.
#ifndef FOLDER_ACCESS_H
#define FOLDER_ACCESS_H

#include <string>
#include <vector>
#include "../src/install/path_text.h"

enum PathKind { PathMissing, PathFile, PathFolder, PathOther };

struct FolderItem {
    std::string name;
    PathKind kind;  // PathFile or PathFolder after following a link; PathOther for devices, pipes, broken links
};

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

#endif
