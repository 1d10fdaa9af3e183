// Removing a build's temporary output when the builder is stopped (POSIX signals, Windows console events), and what an
// earlier build that was killed left beside the output.
#include "interrupted_build.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "folder_access.h"
#include "numbered_name.h"
#include "../src/portable/path_text.h"
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

std::string TemporaryBase(const std::string &output)
{
    return output + ".pxpack-tmp";
}

int RemoveLeftTemporaries(const std::string &output)
{
    size_t folderPart = FolderPartLength(output.c_str(), &kSingleByteCharacters);
    std::string folder = folderPart == 0 ? std::string(".") : output.substr(0, folderPart);
    std::string base = TemporaryBase(output.substr(folderPart));
    std::vector<FolderItem> items;
    std::string error;
    if (!ListFolder(folder, &items, &error)) return 0;
    int removed = 0;
    for (const FolderItem &item : items) {
        if (item.kind != PathFile || !IsNumberedTemporaryName(item.name, base)) continue;
        if (remove(JoinPath(folder, item.name).c_str()) == 0) removed++;
    }
    return removed;
}

static volatile sig_atomic_t stopArmed = 0;

#ifdef _WIN32
static HANDLE stopHandle = INVALID_HANDLE_VALUE;

// Runs on a thread of its own while the main one may be writing: the open file cannot be deleted by name, so it is
// marked to go when its handle closes, which the process's end does.
static BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (stopArmed && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
                      event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)) {
        FILE_DISPOSITION_INFO disposition;
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(stopHandle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    return FALSE;  // the default handler then ends the process
}

void RemoveTemporaryOnStop(const std::string &path, FILE *stream)
{
    static int installed = 0;
    if (!installed) installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    (void)path;
    stopHandle = (HANDLE)_get_osfhandle(_fileno(stream));
    stopArmed = 1;
}
#else
static const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a stop removes: the path in a buffer of its own, since a signal handler may not allocate. A longer path than
// the system takes is never armed (and never cut).
static char stopPath[PATH_MAX];

static void OnStopSignal(int signalNumber)
{
    if (stopArmed) unlink(stopPath);
    // Ends as the signal would have ended it, so the caller sees which one.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void RemoveTemporaryOnStop(const std::string &path, FILE *)
{
    if (path.size() >= sizeof stopPath) return;
    memcpy(stopPath, path.c_str(), path.size() + 1);
    stopArmed = 1;
    for (int signalNumber : kStopSignals) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
        sigaction(signalNumber, &action, NULL);
    }
}
#endif

void ForgetTemporary()
{
    stopArmed = 0;
}
