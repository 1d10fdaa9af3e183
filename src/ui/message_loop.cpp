// The message loop of start-up: drains the dialog's quit message and turns it into the exit code.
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
