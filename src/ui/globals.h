// The program-wide variables: the loaded package (kept by the layer below), the destination and the caption.
#ifndef GLOBALS_H
#define GLOBALS_H

#include <windows.h>
#include "../portable/package_format.h"
#include "../win32/loaded_package.h"

extern char destinationFolder[PATH_TEXT_SIZE];
extern char captionText[PATH_TEXT_SIZE];

// Every message box goes through here, so tests can record what would be shown instead of blocking on it.
typedef int(WINAPI *MessageBoxFunction)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
extern MessageBoxFunction showMessageBox;

#endif
