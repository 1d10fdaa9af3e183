// The program-wide variables: the package catalogue, the destination and the caption.
#ifndef GLOBALS_H
#define GLOBALS_H

#include <windows.h>
#include "../portable/package_format.h"

// Written once by LoadPackageCatalogue and only read afterwards.
extern wchar_t modulePath[PATH_TEXT_SIZE]; // wide: the file is found and reopened by its exact name
extern PackageHeader packageHeader;
extern EntryRecord *entryRecords;
extern int32_t entryRecordCount; // the records that entryRecords really holds; no walk may pass it

extern char destinationFolder[PATH_TEXT_SIZE];
extern char captionText[PATH_TEXT_SIZE];

// Every message box goes through here, so tests can record what would be shown instead of blocking on it.
typedef int(WINAPI *MessageBoxFunction)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
extern MessageBoxFunction showMessageBox;

#endif
