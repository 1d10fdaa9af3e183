// Choosing the destination in the shell's folder picker.
#ifndef FOLDER_PICKER_H
#define FOLDER_PICKER_H

#include <windows.h>
#include <shlobj.h>

// folder is a PATH_TEXT_SIZE buffer holding the current text; on 1 it holds the chosen folder text,
// on 0 it is exactly as before. A folder that the ANSI code page cannot spell exactly is refused aloud (0).
int BrowseForDestination(HWND owner, char *folder);

int CALLBACK BrowseCallback(HWND picker, UINT message, LPARAM parameter, LPARAM data);

// The shell calls, replaceable so the picker's logic can be tested without driving the shell's window. Null
// ones are taken from shell32 when the picker first opens.
typedef LPITEMIDLIST(WINAPI *BrowseForFolderFunction)(LPBROWSEINFOA info);
typedef BOOL(WINAPI *PathFromIdListFunction)(LPCITEMIDLIST list, LPWSTR path);
extern BrowseForFolderFunction browseForFolder;
extern PathFromIdListFunction pathFromIdList;

#endif
