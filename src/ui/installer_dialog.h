// The installer dialog's window procedure, shared by the owner window and the dialog (one class).
#ifndef INSTALLER_DIALOG_H
#define INSTALLER_DIALOG_H

#include <windows.h>
#include "../win32/install_run.h"
#include "../portable/path_text.h"

#define CLASS_NAME "INSTALLER"
#define VERDICT_SUCCESS_STYLE (MB_TASKMODAL | MB_ICONINFORMATION)
#define VERDICT_FAILURE_STYLE (MB_TASKMODAL | MB_ICONERROR)

extern const char kInstallSuccessMessage[];
extern const char kInstallFailureMessage[];
extern const char kInstallDamagedMessage[];
extern const char kDestinationTooLongMessage[];
extern const char kDestinationNotSpelledMessage[];
extern const char kDestinationNotAbsoluteMessage[];
extern const char kDestinationDevicePathMessage[];
extern const char kDestinationBadPartMessage[];
extern const char kDestinationForbiddenCharacterMessage[];

// The box text for a run's verdict.
const char *VerdictMessage(InstallVerdict verdict);

// The box text for a destination that cannot be used; NULL for DestinationFine.
const char *DestinationMessage(DestinationProblem problem);

LRESULT CALLBACK InstallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
