// Holds an installer's thread at points a test picks, through the hold module hooked into it: the first look at the
// queue of the run that Install starts, and wherever the thread takes a hold message the test sends or posts.
#ifndef RUN_HOLD_H
#define RUN_HOLD_H

#include <windows.h>
#include <string>
#include "driver.h"

class RunHold {
public:
    RunHold() = default;
    ~RunHold();
    RunHold(const RunHold &) = delete;
    RunHold &operator=(const RunHold &) = delete;

    // Hooks the module into the thread of the installer's dialog; 1 once the hooks are in place. From then on, the
    // first Install clicked holds the run at its first look at the queue, after its first piece was written.
    int Attach(const SetupProcess &setup, HWND dialog);
    // Waits until the thread is held; 1 when it is.
    int WaitHeld(DWORD timeout = DRIVER_TIMEOUT_MS);
    // Lets the held thread go on.
    void Release();
    // The message that holds the thread where it takes it, sent (delivered at the next look at the queue, before any
    // posted message) or posted (taken after what was posted before it).
    static UINT Message();

private:
    HANDLE held_ = NULL;
    HANDLE release_ = NULL;
    PROCESS_INFORMATION hooker_ = {};
};

#endif
