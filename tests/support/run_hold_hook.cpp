// The hold module: hooked into an installer's thread by a test, it stops the thread wherever the thread takes the hold
// message, and it queues that message for the first look at the queue of the run that Install starts.
//
// rundll32 of the installer's width runs HookThread with "PROCESS-ID THREAD-ID": it sets the hooks on that thread and
// stays until the installer ends, since a hook goes with the thread that set it.
#include <windows.h>
#include <stdlib.h>
#include "run_hold_names.h"

// Each hold waits at most this long for its release: a test that failed never leaves an installer stopped for good.
#define RELEASE_TIMEOUT_MS 300000

static HMODULE thisModule;

static UINT HoldMessage(void)
{
    static UINT message = RegisterWindowMessageW(RUN_HOLD_MESSAGE_NAME);
    return message;
}

static HANDLE OpenNamedEvent(const wchar_t *what)
{
    wchar_t name[RUN_HOLD_EVENT_NAME_SIZE];
    RunHoldEventName(name, RUN_HOLD_EVENT_NAME_SIZE, GetCurrentThreadId(), what);
    return CreateEventW(NULL, FALSE, FALSE, name);
}

// Tells the test that the thread is held, and waits until the test releases it.
static void Hold(void)
{
    HANDLE held = OpenNamedEvent(RUN_HOLD_HELD);
    HANDLE release = OpenNamedEvent(RUN_HOLD_RELEASE);
    if (held != NULL && release != NULL) {
        SetEvent(held);
        WaitForSingleObject(release, RELEASE_TIMEOUT_MS);
    }
    if (held != NULL) CloseHandle(held);
    if (release != NULL) CloseHandle(release);
}

static DWORD WINAPI SendHoldMessage(void *window)
{
    SendNotifyMessageW((HWND)window, HoldMessage(), 0, 0);
    return 0;
}

// The first Install clicked: a hold message sent from another thread waits for the thread's next look at its queue,
// which is the run's first one, since the run starts inside this click and takes no message before its first piece.
static void QueueHoldForTheRun(HWND dialog)
{
    static LONG queued = 0;
    if (InterlockedExchange(&queued, 1) != 0) return;
    HANDLE sender = CreateThread(NULL, 0, SendHoldMessage, dialog, 0, NULL);
    if (sender == NULL) return;
    WaitForSingleObject(sender, INFINITE);
    CloseHandle(sender);
}

static int IsInstallClickedOnTheDialog(const CWPSTRUCT *call)
{
    if (call->message != WM_COMMAND || call->wParam != MAKEWPARAM(IDOK, BN_CLICKED)) return 0;
    char className[32] = "";
    GetClassNameA(call->hwnd, className, sizeof className);
    return lstrcmpA(className, "INSTALLER") == 0;
}

// Sent messages, before the window procedure takes them.
extern "C" __declspec(dllexport) LRESULT CALLBACK HoldOnSentMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const CWPSTRUCT *call = (const CWPSTRUCT *)lParam;
        if (call->message == HoldMessage()) Hold();
        else if (IsInstallClickedOnTheDialog(call)) QueueHoldForTheRun(call->hwnd);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// Posted messages, as the thread takes them from its queue; the hold message goes no further.
extern "C" __declspec(dllexport) LRESULT CALLBACK HoldOnPostedMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG *message = (MSG *)lParam;
        if (message->message == HoldMessage()) {
            Hold();
            message->message = WM_NULL;
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// The entry that rundll32 calls, with "PROCESS-ID THREAD-ID" as its text.
extern "C" __declspec(dllexport) void CALLBACK HookThread(HWND, HINSTANCE, LPSTR text, int)
{
    char *end = NULL;
    DWORD processId = strtoul(text, &end, 10);
    DWORD threadId = strtoul(end, NULL, 10);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    HHOOK sent = SetWindowsHookExW(WH_CALLWNDPROC, HoldOnSentMessage, thisModule, threadId);
    HHOOK posted = SetWindowsHookExW(WH_GETMESSAGE, HoldOnPostedMessage, thisModule, threadId);
    wchar_t name[RUN_HOLD_EVENT_NAME_SIZE];
    RunHoldEventName(name, RUN_HOLD_EVENT_NAME_SIZE, threadId, RUN_HOLD_HOOKED);
    HANDLE hooked = CreateEventW(NULL, TRUE, FALSE, name);
    if (process != NULL && sent != NULL && posted != NULL && hooked != NULL) {
        SetEvent(hooked);
        WaitForSingleObject(process, INFINITE);
    }
    if (hooked != NULL) CloseHandle(hooked);
    if (posted != NULL) UnhookWindowsHookEx(posted);
    if (sent != NULL) UnhookWindowsHookEx(sent);
    if (process != NULL) CloseHandle(process);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void *)
{
    if (reason == DLL_PROCESS_ATTACH) thisModule = module;
    return TRUE;
}
