// The installer dialog's window procedure, shared by the owner window and the dialog (one class).
#ifndef INSTALLER_DIALOG_H
#define INSTALLER_DIALOG_H

#include <windows.h>

#define CLASS_NAME "INSTALLER"
#define VERDICT_SUCCESS_STYLE (MB_TASKMODAL | MB_ICONINFORMATION)
#define VERDICT_FAILURE_STYLE (MB_TASKMODAL | MB_ICONERROR)

extern const char kInstallSuccessMessage[];
extern const char kInstallFailureMessage[];
extern const char kDestinationTooLongMessage[];
extern const char kDestinationNotSpelledMessage[];
extern const char kDestinationNotAbsoluteMessage[];

LRESULT CALLBACK InstallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
