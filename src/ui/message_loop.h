// The program's message loop, which ends on the quit message that the dialog posts when it goes, and the look at the
// queue that keeps the windows alive during a run.
#ifndef MESSAGE_LOOP_H
#define MESSAGE_LOOP_H

#include <windows.h>

// Replaceable, so tests can make the retrieval fail.
typedef BOOL(WINAPI *GetMessageFunction)(LPMSG message, HWND window, UINT first, UINT last);
extern GetMessageFunction getMessage;

// Dispatches until the quit message, whose wParam it returns, or until retrieval fails, which gives 0.
int RunMessageLoop(void);

// Between two pieces of a copy, the program shows the system that it is alive at most this often.
#define SIGN_OF_LIFE_INTERVAL_MS 100

// The sign of life that a run with windows hands to extraction. context is a DWORD that keeps the tick count of the
// last look at the queue, 0 before the first.
void ShowSignOfLife(void *context);

#endif
