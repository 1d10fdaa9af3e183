// Drives the real installer from outside: a setup file made on the fly, its process, its windows and a user's actions.
#ifndef DRIVER_H
#define DRIVER_H

#include <windows.h>
#include <string.h>
#include <string>
#include <vector>
#include "fixtures.h"

// Every wait is bounded by this, so a test that goes wrong fails instead of hanging.
#define DRIVER_TIMEOUT_MS 20000
// A message sent to the program waits for that bound, never for the system's judgement that the program hangs (no
// message taken for 5 s): run emulated on a busy machine, the 32-bit installer was judged hung while it showed a box.
#define DRIVER_SEND_FLAGS SMTO_NORMAL
// A build by pxpack is bounded against a hang only: compressing megabytes with the 32-bit builder, emulated on a busy
// machine, took over 20 s (ctest bounds a test at 300 s).
#define BUILDER_TIMEOUT_MS 300000

extern const char kDialogTitle[];   // the dialog's own title
extern const char kMessageCaption[]; // the caption of every message box and of the owner window

// The verdict of a whole install, spelled out here rather than taken from the program's constants, so that a slip
// there shows (its misspelling is the program's own).
inline const char kSuccessText[] = "Installation successfull!";

// The file name of every setup file the driver runs.
extern const char kSetupFileName[];

// The built installer followed by a package of files, written to folder; returns its path ("" on failure).
std::string MakeSetupFile(const ScratchFolder &folder, const std::string &name, const std::string &version,
                          const std::vector<FixtureFile> &files);
// Any image (a damaged one, say) written to folder as the setup file; returns its path ("" on failure).
std::string WriteSetupFile(const ScratchFolder &folder, const std::string &image);
// The same into any existing folder, given as a folder text (ending in a backslash).
std::string WriteSetupFileInto(const std::string &folder, const std::string &image);
// The same under another file name (UTF-8).
std::string WriteSetupFileAs(const std::string &folder, const std::string &fileName, const std::string &image);
// The built installer's bytes, as the stub of a package image.
const std::string &InstallerImage();

// One run of a setup file. A run still going when the object ends is killed, so a failed test leaves nothing behind.
class SetupProcess {
public:
    SetupProcess() { memset(&info_, 0, sizeof info_); }
    ~SetupProcess();
    SetupProcess(const SetupProcess &) = delete;
    SetupProcess &operator=(const SetupProcess &) = delete;

    // Starts the program (path in UTF-8) with the working folder given (the folder of the setup file when empty) and
    // the arguments (UTF-8, as they follow the quoted program name and a blank on its command line).
    bool Start(const std::string &path, const std::string &workingFolder = "", const std::string &arguments = "");
    // Before Start: every window the process creates or shows is noted from its first instruction on. The process
    // starts suspended, a hook of the system's window events for it alone is set (out of context, so nothing enters
    // the process), and only then does it run. The events arrive while WaitForWindow and WaitForExit wait.
    void WatchWindows() { watchWindows_ = true; }
    // The top-level windows of this process with the class and title given (either may be NULL for any).
    std::vector<HWND> Windows(const char *className, const char *title) const;
    // Waits for one such window; NULL after the timeout or when the process ended first.
    HWND WaitForWindow(const char *className, const char *title, DWORD timeout = DRIVER_TIMEOUT_MS) const;
    HWND WaitForDialog() const { return WaitForWindow("INSTALLER", kDialogTitle); }
    HWND WaitForMessageBox() const { return WaitForWindow("#32770", kMessageCaption); }
    // Waits for the process to end; 1 and its exit code, or 0 after the timeout. While waiting it notes
    // whether any window of the program's kinds (or any visible one) existed.
    int WaitForExit(DWORD *exitCode, DWORD timeout = DRIVER_TIMEOUT_MS);
    bool sawWindow() const { return sawWindow_; }
    // The class of each window the process created or showed, as the hook saw it ("?" for one gone before it was
    // looked at), in order; complete once WaitForExit has returned 1.
    const std::vector<std::string> &windowEvents() const { return windowEvents_; }
    // The process's state and top-level windows, for failure messages.
    std::string Describe() const;
    bool running() const;
    DWORD id() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }
    // Ends the program at once, as the task manager or a power cut would; 1 once it has ended.
    int Kill();

private:
    static void CALLBACK NoteWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                         DWORD thread, DWORD time);
    PROCESS_INFORMATION info_;
    bool sawWindow_ = false;
    bool watchWindows_ = false;
    HWINEVENTHOOK hook_ = NULL;
    std::vector<std::string> windowEvents_;
};

// Text of any window of another process, through WM_GETTEXT with a bounded wait.
std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int id);
// Sets a control's text (UTF-8) as a program would (WM_SETTEXT), bypassing the typing limit.
bool SetControlText(HWND dialog, int id, const std::string &text);
// Types into a control one WM_CHAR at a time.
void TypeText(HWND control, const std::string &text);
// A push button clicked: BM_CLICK posted, so a modal loop that the click starts does not block the driver.
void ClickButton(HWND dialog, int id);
// The message text of a message box: the static control that holds it.
std::string MessageBoxText(HWND box);
// Presses the box's OK button.
void PressOk(HWND box);
// Waits until window no longer exists.
bool WaitForWindowGone(HWND window, DWORD timeout = DRIVER_TIMEOUT_MS);

// The bound on the wait for a run's first window, which covers the process start: PX_E2E_START_TIMEOUT_S widens
// it for a build that runs emulated.
DWORD StartTimeout();

// Starts the setup file and waits for its dialog; the dialog, or NULL with the failure added to the test.
HWND StartToDialog(SetupProcess &setup, const std::string &path);

// Presses Install and returns the text of the box that follows, having closed it.
std::string PressInstall(SetupProcess &setup, HWND dialog);

// Starts the setup file, types destination, presses Install and returns the verdict's text; the run must end by
// itself.
std::string InstallInto(const std::string &path, const std::string &destination);

// Expects the process to end by itself with exit code 0.
void ExpectCleanExit(SetupProcess &setup);

// An empty folder of this process at the root of drive C:, removed with what it holds at the end. Wine's folder
// picker fails to find a folder whose parents change while it looks, and the other tests make and remove folders
// in the temporary folder all the time.
struct FolderOutsideTemp {
    std::string path;
    FolderOutsideTemp();
    ~FolderOutsideTemp();
};

// Runs the package builder of this build tree (or the one PX_E2E_PXPACK names) with the arguments (UTF-8);
// its exit code, or -1 when it could not be run or did not end.
int RunBuilder(const std::vector<std::string> &arguments);

// The subfolder of the destination that a category's files go to, spelled out here rather than taken from the
// program, so that a slip in the program's table shows.
std::string CategoryFolder(int32_t category);

// A folder on a drive that does not exist here, such as "Q:\\Nowhere\\".
std::string FolderOnMissingDrive();

#endif
