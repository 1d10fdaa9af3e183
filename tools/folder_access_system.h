// What each system's half of the builder's folder access (folder_access_windows.cpp, folder_access_posix.cpp) gives
// the part they share (folder_access.cpp), and what that part gives them back.
#ifndef FOLDER_ACCESS_SYSTEM_H
#define FOLDER_ACCESS_SYSTEM_H

#include <stddef.h>
#include <string>

// The separator the system puts between a folder and a name.
extern const char kPathSeparator;

// 1 when path ends in a separator, or in a folder after which none may stand (a Windows drive: "C:" names the
// drive's current folder, "C:\\" its root); 0 for "".
int EndsInSeparator(const std::string &path);

// The length of the folder part of path, its last separator included; 0 when it has none.
size_t FolderPartOf(const std::string &path);

// The path from its root: as it is when it starts at one, else below the current folder.
std::string FullPath(const std::string &path);

// The folder above a full path, or "" above a root.
std::string ParentOfFullPath(const std::string &path);

#endif
