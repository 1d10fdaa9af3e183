// The smallest dialog program: the yardstick for the installer's time from start to a visible dialog.
#include <windows.h>

static INT_PTR CALLBACK MinimalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    default: return FALSE;
    }
}

// Appends a text as the template stores it: UTF-16 with a terminating zero.
static WORD *PutText(WORD *at, const char *text)
{
    do *at++ = (WORD)(unsigned char)*text; while (*text++ != '\0');
    return at;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    // Built in memory, so the program carries no resources at all.
    static DWORD storage[256];
    DLGTEMPLATE *dialog = (DLGTEMPLATE *)storage;
    dialog->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    dialog->dwExtendedStyle = 0;
    dialog->cdit = 1;
    dialog->x = 0;
    dialog->y = 0;
    dialog->cx = 200;
    dialog->cy = 80;
    WORD *at = (WORD *)(dialog + 1);
    *at++ = 0; // no menu
    *at++ = 0; // the predefined dialog class
    at = PutText(at, "Minimal Dialog");
    *at++ = 8;
    at = PutText(at, "MS Sans Serif");
    at = (WORD *)(((ULONG_PTR)at + 3) & ~(ULONG_PTR)3);
    DLGITEMTEMPLATE *button = (DLGITEMTEMPLATE *)at;
    button->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    button->dwExtendedStyle = 0;
    button->x = 75;
    button->y = 55;
    button->cx = 50;
    button->cy = 14;
    button->id = IDOK;
    at = (WORD *)(button + 1);
    *at++ = 0xFFFF;
    *at++ = 0x0080; // button
    at = PutText(at, "OK");
    *at++ = 0; // no creation data
    DialogBoxIndirectParamA(instance, dialog, NULL, MinimalProc, 0);
    return 0;
}
