// The installer driver: starts setup files, finds their windows by class and title, and acts on them by messages.
#include "driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "res/resource.h"

#ifndef PX_SETUP_PATH
#error "PX_SETUP_PATH names the built installer"
#endif

const char kDialogTitle[] = "Pexolan PlugIns Installer";
const char kMessageCaption[] = "Pexolan PlugIn Installer";
const char kSetupFileName[] = "pexolan-e2e-setup.exe";

// Polling step while waiting: short enough to keep the tests quick, long enough not to busy the machine.
#define POLL_MS 20

// The installer of this build tree, or the one PX_E2E_SETUP names (a path of the build machine or of Windows), so
// that the same cases can run another build of the same sources, such as the shipped 32-bit file.
const std::string &InstallerImage()
{
    static std::string image;
    const char *other = getenv("PX_E2E_SETUP");
    std::string path = other != NULL && other[0] != '\0' ? other : PX_SETUP_PATH;
    if (image.empty() && !ReadWholeFile(WindowsPathOf(path), &image)) image.clear();
    return image;
}

std::string WriteSetupFile(const ScratchFolder &folder, const std::string &image)
{
    return WriteSetupFileInto(folder.path(), image);
}

std::string WriteSetupFileInto(const std::string &folder, const std::string &image)
{
    return WriteSetupFileAs(folder, kSetupFileName, image);
}

std::string WriteSetupFileAs(const std::string &folder, const std::string &fileName, const std::string &image)
{
    std::string path = folder + fileName;
    if (image.empty() || !WriteWholeFile(path, image)) return "";
    return path;
}

std::string MakeSetupFile(const ScratchFolder &folder, const std::string &name, const std::string &version,
                          const std::vector<FixtureFile> &files)
{
    if (InstallerImage().empty()) return "";
    return WriteSetupFile(folder, BuildPackageImage(InstallerImage(), name, version, files));
}

// The process whose window events the hook notes; one at a time, on the driver's thread.
static SetupProcess *watchedProcess;

void CALLBACK SetupProcess::NoteWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                            DWORD thread, DWORD time)
{
    (void)event;
    (void)thread;
    (void)time;
    // Only windows themselves: the events of their parts (carets, scroll bars) say nothing new.
    if (watchedProcess == NULL || watchedProcess->hook_ != hook || object != OBJID_WINDOW || child != CHILDID_SELF)
        return;
    char className[256] = "?";
    if (GetClassNameA(window, className, sizeof className) == 0) strcpy(className, "?");
    watchedProcess->windowEvents_.push_back(className);
}

SetupProcess::~SetupProcess()
{
    if (hook_ != NULL) UnhookWinEvent(hook_);
    if (watchedProcess == this) watchedProcess = NULL;
    if (info_.hProcess == NULL) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, DRIVER_TIMEOUT_MS);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool SetupProcess::Start(const std::string &path, const std::string &workingFolder, const std::string &arguments)
{
    if (path.empty() || info_.hProcess != NULL) return false;
    std::string folder = workingFolder;
    if (folder.empty()) folder = path.substr(0, path.find_last_of('\\') + 1);
    // Started by its wide name, as the shell starts a file that the user opens, whatever its folder is called.
    std::wstring widePath = WideFromUtf8(path);
    std::wstring commandLine = L"\"" + widePath + L"\"";
    if (!arguments.empty()) commandLine += L" " + WideFromUtf8(arguments);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    std::wstring wideFolder = WideFromUtf8(folder);
    DWORD error = 0;
    int started = StartProcessRetrying(
        [&] {
            return CreateProcessW(widePath.c_str(), &commandLine[0], NULL, NULL, FALSE,
                                  watchWindows_ ? CREATE_SUSPENDED : 0, NULL, wideFolder.c_str(), &startup, &info_);
        },
        &error);
    if (!started) {
        SetLastError(error);
        return false;
    }
    if (!watchWindows_) return true;
    windowEvents_.clear();
    watchedProcess = this;
    hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, NULL, NoteWindowEvent, info_.dwProcessId, 0,
                            WINEVENT_OUTOFCONTEXT);
    ResumeThread(info_.hThread);
    return hook_ != NULL;
}

bool SetupProcess::running() const
{
    return info_.hProcess != NULL && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

namespace {

struct WindowSearch {
    DWORD processId;
    const char *className;
    const char *title;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    WindowSearch *search = (WindowSearch *)parameter;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    char className[256];
    if (search->className != NULL &&
        (GetClassNameA(window, className, sizeof className) == 0 || strcmp(className, search->className) != 0))
        return TRUE;
    // The title as the system keeps it: unlike WM_GETTEXT this never waits on a busy program.
    char title[256] = "";
    if (search->title != NULL) {
        GetWindowTextA(window, title, sizeof title);
        if (strcmp(title, search->title) != 0) return TRUE;
    }
    search->found.push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> SetupProcess::Windows(const char *className, const char *title) const
{
    WindowSearch search = {info_.dwProcessId, className, title, {}};
    if (info_.hProcess != NULL) EnumWindows(CollectWindow, (LPARAM)&search);
    return search.found;
}

std::string SetupProcess::Describe() const
{
    std::string description = running() ? "running" : "ended";
    for (HWND window : Windows(NULL, NULL)) {
        char className[256] = "";
        char title[256] = "";
        GetClassNameA(window, className, sizeof className);
        GetWindowTextA(window, title, sizeof title);
        description += std::string("; window ") + className + " \"" + title + "\"" +
                       (IsWindowVisible(window) ? " visible" : " hidden");
    }
    return description;
}

// Hands the hook its events, which arrive as messages of this thread.
static void DispatchWaitingMessages()
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Waits up to POLL_MS for the process to end, handing the hook its events meanwhile; 1 once it has ended.
static int WaitAStep(HANDLE process)
{
    DWORD waited = MsgWaitForMultipleObjects(1, &process, FALSE, POLL_MS, QS_ALLINPUT);
    DispatchWaitingMessages();
    return waited == WAIT_OBJECT_0;
}

HWND SetupProcess::WaitForWindow(const char *className, const char *title, DWORD timeout) const
{
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> found = Windows(className, title);
        // A window that exists but is not yet shown is still being built: its controls may not be filled in.
        for (HWND window : found)
            if (IsWindowVisible(window)) return window;
        if (!running() || GetTickCount() - start > timeout) return NULL;
        WaitAStep(info_.hProcess);
    }
}

int SetupProcess::WaitForExit(DWORD *exitCode, DWORD timeout)
{
    DWORD start = GetTickCount();
    for (;;) {
        for (HWND window : Windows(NULL, NULL)) {
            char className[256];
            GetClassNameA(window, className, sizeof className);
            // Wine may give a thread hidden helper windows of its own; only ours or visible ones count.
            if (IsWindowVisible(window) || strcmp(className, "INSTALLER") == 0 || strcmp(className, "#32770") == 0)
                sawWindow_ = true;
        }
        if (WaitAStep(info_.hProcess)) break;
        if (GetTickCount() - start > timeout) return 0;
    }
    // What the process did before it ended is queued by now.
    DispatchWaitingMessages();
    return GetExitCodeProcess(info_.hProcess, exitCode) != 0;
}

std::string WindowText(HWND window)
{
    char text[1024];
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, (LPARAM)text, DRIVER_SEND_FLAGS, DRIVER_TIMEOUT_MS,
                             &copied))
        return "<no answer>";
    if (copied >= sizeof text) copied = sizeof text - 1;
    return std::string(text, (size_t)copied);
}

std::string ControlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control != NULL ? WindowText(control) : "<no control>";
}

bool SetControlText(HWND dialog, int id, const std::string &text)
{
    DWORD_PTR result = 0;
    // Sent wide, so that characters outside the ANSI code page arrive as themselves.
    std::wstring wide = WideFromUtf8(text);
    return SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, (LPARAM)wide.c_str(), DRIVER_SEND_FLAGS,
                               DRIVER_TIMEOUT_MS, &result) != 0;
}

void TypeText(HWND control, const std::string &text)
{
    DWORD_PTR result = 0;
    for (char c : text)
        SendMessageTimeoutA(control, WM_CHAR, (WPARAM)(unsigned char)c, 1, DRIVER_SEND_FLAGS, DRIVER_TIMEOUT_MS,
                            &result);
}

void ClickButton(HWND dialog, int id)
{
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

namespace {

BOOL CALLBACK CollectStaticText(HWND window, LPARAM parameter)
{
    char className[64];
    if (GetClassNameA(window, className, sizeof className) == 0 || _stricmp(className, "Static") != 0) return TRUE;
    std::string text = WindowText(window);
    if (!text.empty()) *(std::string *)parameter = text;
    return TRUE;
}

}  // namespace

std::string MessageBoxText(HWND box)
{
    // The message box template gives its text the id that marks an unaddressed control.
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text != NULL) return WindowText(text);
    std::string found = "<no text>";
    EnumChildWindows(box, CollectStaticText, (LPARAM)&found);
    return found;
}

void PressOk(HWND box)
{
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
}

bool WaitForWindowGone(HWND window, DWORD timeout)
{
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start > timeout) return false;
        Sleep(POLL_MS);
    }
    return true;
}

std::string CategoryFolder(int32_t category)
{
    switch (category) {
    case 0: return "Languages\\";
    case 2: return "Help\\";
    case 3: return "Plugins\\";
    case 4: return "Plugins\\Ecw\\";
    case 5: return "Plugins\\Adobe 8BF\\";
    default: return "";
    }
}

std::string FolderOnMissingDrive()
{
    DWORD drives = GetLogicalDrives();
    for (int letter = 'Q'; letter >= 'D'; letter--)
        if (!(drives & (1u << (letter - 'A')))) return std::string(1, (char)letter) + ":\\Nowhere\\";
    return "";
}

int SetupProcess::Kill()
{
    if (info_.hProcess == NULL) return 0;
    TerminateProcess(info_.hProcess, 99);
    return WaitForSingleObject(info_.hProcess, DRIVER_TIMEOUT_MS) == WAIT_OBJECT_0;
}

DWORD StartTimeout()
{
    const char *seconds = getenv("PX_E2E_START_TIMEOUT_S");
    long value = seconds != NULL ? strtol(seconds, NULL, 10) : 0;
    return value > 0 && value < 3600 ? (DWORD)value * 1000 : DRIVER_TIMEOUT_MS;
}

HWND StartToDialog(SetupProcess &setup, const std::string &path)
{
    if (!setup.Start(path)) {
        ADD_FAILURE() << "cannot start " << path;
        return NULL;
    }
    HWND dialog = setup.WaitForWindow("INSTALLER", kDialogTitle, StartTimeout());
    if (dialog == NULL) ADD_FAILURE() << "no installer dialog appeared: " << setup.Describe();
    return dialog;
}

std::string InstallInto(const std::string &path, const std::string &destination)
{
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    if (dialog == NULL) return "(no dialog)";
    if (!SetControlText(dialog, IDC_DESTINATION, destination)) return "(destination not set)";
    std::string verdict = PressInstall(setup, dialog);
    ExpectCleanExit(setup);
    return verdict;
}

void ExpectCleanExit(SetupProcess &setup)
{
    DWORD code = 12345;
    ASSERT_EQ(1, setup.WaitForExit(&code)) << "setup did not end: " << setup.Describe();
    EXPECT_EQ(0u, code);
}

FolderOutsideTemp::FolderOutsideTemp()
{
    std::string folder = "C:\\pxe2e" + std::to_string(GetCurrentProcessId()) + "\\";
    if (CreateDirectoryA(folder.c_str(), NULL)) path = folder;
}

FolderOutsideTemp::~FolderOutsideTemp()
{
    if (path.empty()) return;
    RemoveTree(path);
    RemoveDirectoryA(path.c_str());
}

int RunBuilder(const std::vector<std::string> &arguments)
{
    const char *other = getenv("PX_E2E_PXPACK");
    std::string program = WindowsPathOf(other != NULL && other[0] != '\0' ? other : PX_PXPACK_PATH);
    std::wstring commandLine = L"\"" + WideFromUtf8(program) + L"\"";
    for (const std::string &argument : arguments) commandLine += L" \"" + WideFromUtf8(argument) + L"\"";
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    DWORD error = 0;
    if (!StartProcessRetrying([&] { return CreateProcessW(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL,
                                                          &startup, &info); }, &error))
        return -1;
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(info.hProcess, BUILDER_TIMEOUT_MS) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(info.hProcess, &code)) {
        fprintf(stderr, "pxpack did not end within %d s: ended\n", BUILDER_TIMEOUT_MS / 1000);
        TerminateProcess(info.hProcess, 99);
        code = (DWORD)-1;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return (int)code;
}

// Presses Install and returns the text of the box that follows, having closed it.
std::string PressInstall(SetupProcess &setup, HWND dialog)
{
    ClickButton(dialog, IDOK);
    HWND box = setup.WaitForMessageBox();
    if (box == NULL) return "(no message box: " + setup.Describe() + ")";
    std::string text = MessageBoxText(box);
    PressOk(box);
    WaitForWindowGone(box);
    return text;
}
