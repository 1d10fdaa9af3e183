// The program's message loop, which ends on the quit message that the dialog posts when it goes.
#ifndef MESSAGE_LOOP_H
#define MESSAGE_LOOP_H

#include <windows.h>

// Replaceable, so tests can make the retrieval fail.
typedef BOOL(WINAPI *GetMessageFunction)(LPMSG message, HWND window, UINT first, UINT last);
extern GetMessageFunction getMessage;

// Dispatches until the quit message, whose wParam it returns, or until retrieval fails, which gives 0.
int RunMessageLoop(void);

#endif
