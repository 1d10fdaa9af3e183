// The message loop of start-up: drains the dialog's quit message and turns it into the exit code; and the sign of
// life that a run gives between the pieces of a copy.
#include "message_loop.h"

GetMessageFunction getMessage = GetMessageA;

int RunMessageLoop(void)
{
    MSG message;
    message.wParam = 0;
    BOOL got;
    while ((got = getMessage(&message, NULL, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // On an error (-1) the structure still holds the last message dispatched, whose wParam is no exit code.
    return got == 0 ? (int)message.wParam : 0;
}

// Paint messages taken at one sign of life: a window that never validates itself cannot hold the run there.
#define MAX_PAINTS_PER_SIGN_OF_LIFE 16

// Lets the system see between two pieces that the program still takes messages, so a long run does not get
// the dialog marked as not responding, and repaints what another window uncovered. Only paint messages are
// taken: a click or a key waits for the end of the run. A look at the queue also delivers what other programs
// send to the windows; the dialog ignores whatever would start or end a run while one goes on.
// A look at the queue costs a tenth of writing a small entry under Wine, so it is taken only when the last one
// is SIGN_OF_LIFE_INTERVAL_MS old, far inside the seconds after which a window counts as hung.
void ShowSignOfLife(void *context)
{
    DWORD *lastLook = (DWORD *)context;
    DWORD now = GetTickCount();
    if (now - *lastLook < SIGN_OF_LIFE_INTERVAL_MS) return;
    *lastLook = now;
    MSG message;
    for (int i = 0; i < MAX_PAINTS_PER_SIGN_OF_LIFE && PeekMessageA(&message, NULL, WM_PAINT, WM_PAINT, PM_REMOVE);
         i++)
        DispatchMessageA(&message);
}
