// Holds Wine's desktop for a whole test run: scripts/wine-env.sh starts it before the first test.
#include <windows.h>

// The argument names a file to create once the desktop is held, for the script that waits for it.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR readyFile, int)
{
    // Returns once Wine's desktop process runs. That process was started by this program, with its output (none),
    // and ends only after the last program on the desktop: this one, which never ends by itself.
    if (GetDesktopWindow() == NULL) return 1;
    HANDLE ready = CreateFileA(readyFile, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
