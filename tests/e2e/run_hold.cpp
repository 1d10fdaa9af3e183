// The test's side of the hold module: rundll32 of the installer's width sets its hooks, and two named events carry the
// hold and the release.
#include "run_hold.h"

#include <stdlib.h>
#include "run_hold_names.h"

#ifndef PX_RUN_HOLD_PATH
#error "PX_RUN_HOLD_PATH names the hold module of this build"
#endif

UINT RunHold::Message()
{
    return RegisterWindowMessageW(RUN_HOLD_MESSAGE_NAME);
}

// The module of the installer's width: this build's, or the one PX_E2E_RUN_HOLD names beside another installer.
static std::string HoldModulePath()
{
    const char *other = getenv("PX_E2E_RUN_HOLD");
    return WindowsPathOf(other != NULL && other[0] != '\0' ? other : PX_RUN_HOLD_PATH);
}

// rundll32 of the installer's width: a 32-bit installer under a 64-bit system takes the one of the 32-bit folder.
static std::wstring RundllFor(HANDLE process)
{
    wchar_t folder[MAX_PATH];
    BOOL emulated = FALSE;
    IsWow64Process(process, &emulated);
    UINT length = emulated ? GetSystemWow64DirectoryW(folder, MAX_PATH) : GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"";
    return std::wstring(folder, length) + L"\\rundll32.exe";
}

static HANDLE EventFor(DWORD thread, const wchar_t *what, BOOL manualReset)
{
    wchar_t name[RUN_HOLD_EVENT_NAME_SIZE];
    RunHoldEventName(name, RUN_HOLD_EVENT_NAME_SIZE, thread, what);
    return CreateEventW(NULL, manualReset, FALSE, name);
}

int RunHold::Attach(const SetupProcess &setup, HWND dialog)
{
    DWORD thread = GetWindowThreadProcessId(dialog, NULL);
    std::wstring rundll = RundllFor(setup.handle());
    if (thread == 0 || rundll.empty() || held_ != NULL) return 0;
    held_ = EventFor(thread, RUN_HOLD_HELD, FALSE);
    release_ = EventFor(thread, RUN_HOLD_RELEASE, FALSE);
    HANDLE hooked = EventFor(thread, RUN_HOLD_HOOKED, TRUE);
    std::wstring command = L"\"" + rundll + L"\" \"" + WideFromUtf8(HoldModulePath()) + L"\",HookThread " +
                           std::to_wstring(setup.id()) + L" " + std::to_wstring(thread);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    int ok = held_ != NULL && release_ != NULL && hooked != NULL &&
             CreateProcessW(rundll.c_str(), &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &hooker_);
    // The hooks are in place, or the hooking process ended without setting them.
    if (ok) {
        HANDLE either[] = {hooked, hooker_.hProcess};
        ok = WaitForMultipleObjects(2, either, FALSE, StartTimeout()) == WAIT_OBJECT_0;
    }
    if (hooked != NULL) CloseHandle(hooked);
    return ok;
}

int RunHold::WaitHeld(DWORD timeout)
{
    return held_ != NULL && WaitForSingleObject(held_, timeout) == WAIT_OBJECT_0;
}

void RunHold::Release()
{
    if (release_ != NULL) SetEvent(release_);
}

RunHold::~RunHold()
{
    Release();
    // The hooking process ends with the installer, which the test's SetupProcess ends in any case.
    if (hooker_.hProcess != NULL) {
        CloseHandle(hooker_.hProcess);
        CloseHandle(hooker_.hThread);
    }
    if (held_ != NULL) CloseHandle(held_);
    if (release_ != NULL) CloseHandle(release_);
}
