// The names that a test and the hold module it hooks into an installer share: the message that holds the installer's
// thread and the events that tell a hold and its release, each named for the installer's thread.
#ifndef RUN_HOLD_NAMES_H
#define RUN_HOLD_NAMES_H

#include <windows.h>
#include <wchar.h>

// Sent or posted to a window of the installer, it stops the installer's thread where the thread takes it, until the
// test releases it.
#define RUN_HOLD_MESSAGE_NAME L"PexolanTestRunHold"

// Set by the module each time it holds the thread; set by the test to let the thread go on; set by the module's
// hooking process once the hooks are in place.
#define RUN_HOLD_HELD L"held"
#define RUN_HOLD_RELEASE L"release"
#define RUN_HOLD_HOOKED L"hooked"

// The name of one of the events above for the thread given; room holds at least 64 characters.
inline void RunHoldEventName(wchar_t *name, size_t room, DWORD thread, const wchar_t *what)
{
    swprintf(name, room, L"PexolanTestRunHold.%lu.%ls", (unsigned long)thread, what);
}

#define RUN_HOLD_EVENT_NAME_SIZE 64

#endif
