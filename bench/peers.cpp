// The peers figure: the cost of installing each setup file's payload with its window, this installer's and the
// yardstick's.
#include "figures.h"

#include <windows.h>
#include <psapi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "src/ui/globals.h"
#include "src/win32/folder_creation.h"
#include "src/win32/install_run.h"
#include "src/win32/catalogue.h"
#include "src/ui/loader_message.h"
#include "src/ui/message_loop.h"
#include "src/portable/entry_stream.h"
#include "src/win32/extract.h"
#include "res/resource.h"
#include "tools/entry_deflate.h"
#include "tools/entry_lzma.h"
#include "tests/support/package_image.h"
#include "bench_support.h"

namespace {

// A process of program started with arguments in folder; its handle, or NULL.
HANDLE StartProgram(const std::string &program, const std::string &arguments, const std::string &folder)
{
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(program.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process))
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The visible top-level window of the class and title, waiting up to 60 s; NULL when none shows or process ends.
HWND WaitForVisible(HANDLE process, const char *windowClass, const char *title)
{
    double start = Now();
    while (Now() - start < 60) {
        HWND window = FindWindowA(windowClass, title);
        if (window != NULL && IsWindowVisible(window)) return window;
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return NULL;
        Sleep(1);
    }
    return NULL;
}

// Seconds from a user's click on Install to the verdict box: the dialog is given destination, Install is pressed,
// the box's showing ends the time and it is then answered. The process's start and end are left out: under Wine they
// take seconds and vary by more than a payload's install. -1 when the dialog or the box does not show, or the install
// fails.
double ClickToVerdict(const std::string &setup, const std::string &destination, const std::string &folder)
{
    HANDLE process = StartProgram(setup, "", folder);
    if (process == NULL) return -1;
    double seconds = -1;
    HWND dialog = WaitForVisible(process, "INSTALLER", "Pexolan PlugIns Installer");
    if (dialog != NULL && SetDlgItemTextA(dialog, IDC_DESTINATION, destination.c_str())) {
        double click = Now();
        PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        HWND box = WaitForVisible(process, "#32770", "Pexolan PlugIn Installer");
        double shown = Now();
        char text[128] = "";
        if (box != NULL) {
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        if (box != NULL && WaitForSingleObject(process, 60000) == WAIT_OBJECT_0 &&
            strstr(text, "successfull") != NULL)
            seconds = shown - click;
    }
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
    return seconds;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK TakeVisibleWindowOf(HWND window, LPARAM context)
{
    WindowSearch *search = (WindowSearch *)context;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// A visible top-level window of the process, or NULL.
HWND VisibleWindowOf(HANDLE process)
{
    WindowSearch search = {GetProcessId(process), NULL};
    EnumWindows(TakeVisibleWindowOf, (LPARAM)&search);
    return search.found;
}

// Seconds from the window of an installer that installs as soon as it shows (the yardstick's, with only its progress
// page, closing itself at the end) to the window's end; -1 when it does not show, or the process does not end with 0.
double ShownToClosed(const std::string &program, const std::string &arguments, const std::string &folder)
{
    HANDLE process = StartProgram(program, arguments, folder);
    if (process == NULL) return -1;
    double seconds = -1;
    double start = Now();
    HWND window = NULL;
    while (window == NULL && Now() - start < 60 && WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        window = VisibleWindowOf(process);
        if (window == NULL) Sleep(1);
    }
    double shown = Now();
    while (window != NULL && VisibleWindowOf(process) != NULL && Now() - shown < 120) Sleep(1);
    double closed = Now();
    DWORD code = 1;
    if (window != NULL && WaitForSingleObject(process, 120000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code) &&
        code == 0)
        seconds = closed - shown;
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    CloseHandle(process);
    return seconds;
}

}  // namespace

// The cost of installing each setup file's payload, each with its window: the time of an install of the whole
// payload less that of the same kind of setup file holding one small file (what the window itself costs), the two
// in turn in every round, each into a fresh folder. A setup is KIND:LABEL:FULL:ONE, KIND "pexolan" (the click on
// Install to the verdict) or "nsis" (its window from showing to closing; the folder given as /D=).
int CommandPeers(const std::string &work, int rounds, int count, char **setups)
{
    for (int i = 0; i < count; i++) {
        std::string setup = setups[i];
        size_t a = setup.find(':'), b = setup.find(':', a + 1), c = setup.find(':', b + 1);
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return Usage();
        std::string kind = setup.substr(0, a), label = setup.substr(a + 1, b - a - 1);
        std::string paths[2] = {WindowsPath(setup.substr(b + 1, c - b - 1).c_str()),
                                WindowsPath(setup.substr(c + 1).c_str())};
        std::vector<double> times[2];
        for (int round = -1; round < rounds; round++) {
            for (int turn = 0; turn < 2; turn++) {
                int which = (turn + round + 2) % 2;
                std::string out = work + "peer-out\\";
                FreshFolder(out);
                double seconds = kind == "nsis" ? ShownToClosed(paths[which], "/D=" + out.substr(0, out.size() - 1), work)
                                                : ClickToVerdict(paths[which], out, work);
                if (seconds < 0) {
                    fprintf(stderr, "peers: %s did not install\n", paths[which].c_str());
                    return 1;
                }
                if (round >= 0) times[which].push_back(seconds);
            }
            if (round >= 0)
                printf("  %s round %d: whole payload %7.1f ms, one file %7.1f ms\n", label.c_str(), round + 1,
                       times[0].back() * 1e3, times[1].back() * 1e3);
        }
        double full = Median(times[0]), one = Median(times[1]);
        printf("RESULT peer label=%s full_ms=%.1f one_ms=%.1f cost_ms=%.1f best_cost_ms=%.1f\n", label.c_str(),
               full * 1e3, one * 1e3, (full - one) * 1e3,
               (*std::min_element(times[0].begin(), times[0].end()) -
                *std::min_element(times[1].begin(), times[1].end())) *
                   1e3);
    }
    FreshFolder(work + "peer-out\\");
    RemoveDirectoryA((work + "peer-out\\").c_str());
    return 0;
}
