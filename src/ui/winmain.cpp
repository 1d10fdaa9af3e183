// Start-up: load the package, register the one window class, run the dialog, drain to the quit message; or, with /S,
// install without any window and exit with the outcome's code.
#include <windows.h>
#include <string.h>
#include "../../res/resource.h"
#include "globals.h"
#include "../portable/path_text.h"
#include "loader_message.h"
#include "code_page_message.h"
#include "host_folder.h"
#include "installer_dialog.h"
#include "../portable/command_line.h"
#include "message_loop.h"
#include "silent_install.h"

// The owner window of the dialog, shown minimized, so the program has a button on the task bar.
static HWND mainWindow;

// What the process exits with: the outcome's code with /S, otherwise that of the quit message. The command line is
// read in its wide form (the ANSI form bends a folder that the code page cannot spell into a look-alike), and the
// owner window is always shown minimized, whatever the starting program asked for.
static int RunInstaller(HINSTANCE instance)
{
    CopyPathText(captionText, sizeof captionText, "Pexolan PlugIn Installer");
    // Without /S as an argument of its own, the arguments change nothing: the dialog starts as it always did.
    InstallerOptions options;
    ParseInstallerCommandLine(GetCommandLineW(), &options);
    if (options.silent) return RunSilentInstall(&options);
    if (!LoadPackageCatalogue()) return 0;
    if (RefuseForCodePage()) return 0;

    WNDCLASSEXA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_VREDRAW | CS_HREDRAW;
    windowClass.lpfnWndProc = InstallerProc;
    windowClass.cbClsExtra = 0;
    // The dialog is a window of this class, and the dialog manager keeps its data in these bytes.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    // Never painted with: InstallerProc answers WM_ERASEBKGND itself in both windows of the class.
    windowClass.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_MENU + 1);
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = CLASS_NAME;
    windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    RegisterClassExA(&windowClass);

    FindHostFolder();

    mainWindow = CreateWindowExA(0, CLASS_NAME, captionText, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, NULL, NULL, instance,
                                 NULL);
    ShowWindow(mainWindow, SW_SHOWMINIMIZED);
    // The template declares the class "INSTALLER", so the dialog is a window of this class and InstallerProc is
    // its window procedure; the same procedure is passed as the dialog procedure, which the dialog manager
    // never calls for a window that does not use its default procedure.
    DialogBoxParamA(instance, CLASS_NAME, mainWindow, (DLGPROC)(void *)InstallerProc, 0);

    return RunMessageLoop();
}

// The process starts here, not in the C run-time's start-up code: the installer takes nothing from that code (no
// arguments split into argv, no objects built before it runs, no data imported from a DLL by address, no
// thread-local data), and leaving it out keeps about 10 KiB of it, with its error texts and imports, out of a file
// that is downloaded with every package. The linker takes this name as a GUI program's entry point. The run-time
// library that the code calls (msvcrt.dll's memory, files and strings) sets itself up when the system loads it.
extern "C"
#ifdef __i386__
    // 32-bit Windows starts a thread with its stack aligned to 4 bytes; the compiler's code may assume 16.
    __attribute__((force_align_arg_pointer))
#endif
    void WinMainCRTStartup(void)
{
    ExitProcess((UINT)RunInstaller(GetModuleHandleA(NULL)));
}
