// Installer dialog: shows the package and the destination, runs the install and reports its verdict.
#include "installer_dialog.h"

#include <string.h>
#include "../../res/resource.h"
#include "globals.h"
#include "../win32/install_run.h"
#include "loader_message.h"
#include "../portable/path_text.h"
#include "destination.h"
#include "folder_picker.h"
#include "logo_scale.h"
#include "message_loop.h"
#include "../win32/code_page_traits.h"

// Misspelt on purpose: users, their documentation and their scripts know the verdict by exactly this text.
const char kInstallSuccessMessage[] = "Installation successfull!";
const char kInstallFailureMessage[] =
    "Can't install all files!\n\nPlease check your destination directory for free space and write permissions!";
const char kInstallDamagedMessage[] =
    "Can't install all files!\n\nThis setup file is damaged or incomplete.\n\nPlease obtain the setup file again!";
const char kDestinationTooLongMessage[] =
    "The destination folder name is too long.\n\nPlease choose a folder with a shorter name.";
const char kDestinationNotSpelledMessage[] =
    "The destination folder name contains characters that cannot be used here.\n\nPlease choose a folder whose "
    "name uses only the characters of the system's language for non-Unicode programs.";
const char kDestinationNotAbsoluteMessage[] =
    "The destination folder is not a complete path.\n\nPlease choose a folder that begins with a drive, such as "
    "C:\\, or with a network share, such as \\\\server\\share\\.";
const char kDestinationDevicePathMessage[] =
    "The destination folder names a device path (\\\\?\\ or \\\\.\\), not a folder.\n\nPlease choose a folder "
    "that begins with a drive, such as C:\\, or with a network share, such as \\\\server\\share\\.";
const char kDestinationBadPartMessage[] =
    "A folder name in the destination ends in a dot or a space, or has only dots and spaces.\n\nWindows would "
    "drop them and install elsewhere. Please choose a folder whose names end in another character.";
const char kDestinationForbiddenCharacterMessage[] =
    "A folder name in the destination holds a character that no Windows folder name may hold (" FORBIDDEN_NAME_CHARACTERS
    " or a control character).\n\nPlease choose a folder whose names use other characters.";

const char *DestinationMessage(DestinationProblem problem)
{
    // Every problem is named, so that a new one cannot reach the user without a decision about its message.
    switch (problem) {
    case DestinationNotSpelled: return kDestinationNotSpelledMessage;
    case DestinationNotAbsolute: return kDestinationNotAbsoluteMessage;
    case DestinationDevicePath: return kDestinationDevicePathMessage;
    case DestinationBadPart: return kDestinationBadPartMessage;
    case DestinationForbiddenCharacter: return kDestinationForbiddenCharacterMessage;
    case DestinationTooLong: return kDestinationTooLongMessage;
    case DestinationFine: return NULL;
    }
    return NULL;
}

// Set from the moment a run starts until the dialog is gone. The copy lets the system deliver what other programs
// send to the windows (an automation tool's Install, say); none of it may start a second run beside the first,
// share its buffers, or close the dialog under it, and the verdict box's own message loop must not either.
static int runInProgress;

// The dialog's and the owner window's background; lives from WM_INITDIALOG to WM_DESTROY.
static HBRUSH backgroundBrush;

// The low four bits of a system command's code are the system's own.
#define SYSCOMMAND_MASK 0xFFF0

// One character short of the buffer's 259, so the backslash that Install appends always fits.
#define DESTINATION_TYPING_LIMIT (PATH_TEXT_SIZE - 2)

// Shows a header text field up to its first zero byte, never past the field.
static void SetFieldText(HWND dialog, int control, const char *field, size_t fieldSize)
{
    char text[PATH_TEXT_SIZE];
    size_t length = strnlen(field, fieldSize < sizeof text ? fieldSize : sizeof text - 1);
    memcpy(text, field, length);
    text[length] = '\0';
    SetDlgItemTextA(dialog, control, text);
}

static void InitialiseDialog(HWND dialog)
{
    COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    backgroundBrush = CreateSolidBrush(RGB(GetRValue(highlight), GetGValue(highlight), GetBValue(highlight)));
    SendDlgItemMessageA(dialog, IDC_DESTINATION, EM_LIMITTEXT, DESTINATION_TYPING_LIMIT, 0);
    SetDlgItemTextA(dialog, IDC_DESTINATION, destinationFolder);
    SetFieldText(dialog, IDC_PACKAGE_NAME, packageHeader.packageName, sizeof packageHeader.packageName);
    SetFieldText(dialog, IDC_PACKAGE_VERSION, packageHeader.packageVersion, sizeof packageHeader.packageVersion);
    ScaleLogoToDialog(dialog);
}

// Clicks and keys given while the run ignored them: left in the queue, they would act on the verdict box.
static void DiscardInputOfTheRun(void)
{
    MSG message;
    while (PeekMessageA(&message, NULL, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {}
    while (PeekMessageA(&message, NULL, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {}
}

static void Install(HWND dialog)
{
    // One character over the limit is read, so that a text too long to use is never taken cut.
    wchar_t wide[PATH_TEXT_SIZE + 1];
    GetDlgItemTextW(dialog, IDC_DESTINATION, wide, PATH_TEXT_SIZE + 1);
    char typed[PATH_TEXT_SIZE];
    DestinationProblem problem = PrepareDestination(wide, typed, sizeof typed);
    if (problem != DestinationFine) {
        // The dialog stays for another try.
        showMessageBox(dialog, DestinationMessage(problem), captionText, VERDICT_FAILURE_STYLE);
        return;
    }
    memcpy(destinationFolder, typed, strlen(typed) + 1);
    runInProgress = 1;
    // The run takes no input until it ends, so the wait cursor stays until the verdict.
    HCURSOR previousCursor = SetCursor(LoadCursorA(NULL, IDC_WAIT));
    // Between the pieces of its copies the run lets the dialog repaint, and the system see that it is alive.
    DWORD lastLook = 0;
    SignOfLife alive = {ShowSignOfLife, &lastLook};
    InstallVerdict verdict = RunInstall(destinationFolder, NULL, NULL, &alive);
    SetCursor(previousCursor);
    DiscardInputOfTheRun();
    if (verdict == InstallSucceeded)
        showMessageBox(dialog, kInstallSuccessMessage, captionText, VERDICT_SUCCESS_STYLE);
    else
        showMessageBox(dialog, VerdictMessage(verdict), captionText, VERDICT_FAILURE_STYLE);
    // Not EndDialog: destroying the window posts the quit message (WM_DESTROY below), which ends
    // DialogBoxParamA's modal loop and stays queued for the start-up loop, whose exit code it carries.
    DestroyWindow(dialog);
    runInProgress = 0;
}

const char *VerdictMessage(InstallVerdict verdict)
{
    switch (verdict) {
    case InstallSucceeded: return kInstallSuccessMessage;
    case InstallFailedAtDestination: return kInstallFailureMessage;
    // A download cut short or changed in transit needs a new copy, not a look at the disk.
    case InstallSetupDamaged: return kInstallDamagedMessage;
    case InstallNoMemory: return kNoMemoryMessage;
    }
    return kInstallFailureMessage;
}

static void Browse(HWND dialog)
{
    char folder[PATH_TEXT_SIZE];
    GetDlgItemTextA(dialog, IDC_DESTINATION, folder, sizeof folder);
    if (BrowseForDestination(dialog, folder) == 1) SetDlgItemTextA(dialog, IDC_DESTINATION, folder);
}

LRESULT CALLBACK InstallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitialiseDialog(window);
        return 0;
    case WM_ERASEBKGND:
        if (backgroundBrush != NULL) {
            RECT area;
            GetClientRect(window, &area);
            FillRect((HDC)wParam, &area, backgroundBrush);
        }
        return (LRESULT)backgroundBrush;
    case WM_CTLCOLORSTATIC:
        return (LRESULT)backgroundBrush;
    case WM_CLOSE:
        if (runInProgress) return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        if (runInProgress && (wParam & SYSCOMMAND_MASK) == SC_CLOSE) return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_COMMAND:
        if (runInProgress) return 0;
        switch (LOWORD(wParam)) {
        case IDOK: Install(window); break;
        case IDCANCEL: DestroyWindow(window); break; // ends the program as the verdict does
        case IDC_BROWSE: Browse(window); break;
        default: break;
        }
        return 0;
    case WM_DESTROY:
        if (backgroundBrush != NULL) {
            DeleteObject(backgroundBrush);
            backgroundBrush = NULL;
        }
        ReleaseScaledLogo();
        PostQuitMessage(0);
        return 0;
    default:
        // The template declares this window class, so this is the dialog's window procedure, not a dialog
        // procedure called by the dialog manager: what it does not handle goes to the default window
        // procedure, where a dialog procedure would return FALSE.
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
