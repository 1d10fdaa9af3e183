// Drives one install for the demonstration and for trying a setup file: starts it, pictures its dialog (or the
// message it refuses with), presses Install and reports the verdict and the exit code.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND WaitForWindow(const char *className, const char *title, DWORD processId, DWORD milliseconds)
{
    for (DWORD waited = 0;; waited += 50) {
        HWND window = FindWindowA(className, title);
        DWORD owner = 0;
        if (window != NULL) GetWindowThreadProcessId(window, &owner);
        if (window != NULL && owner == processId && IsWindowVisible(window)) return window;
        if (waited >= milliseconds) return NULL;
        Sleep(50);
    }
}

// Saves the whole screen (the virtual desktop) as a 24-bit BMP.
static int SaveScreen(const char *path)
{
    HDC screen = GetDC(NULL);
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER info;
    memset(&info, 0, sizeof info);
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    DWORD rowSize = ((DWORD)width * 3 + 3) & ~3u;
    DWORD imageSize = rowSize * (DWORD)height;
    char *pixels = (char *)malloc(imageSize);
    int ok = pixels != NULL && GetDIBits(memory, bitmap, 0, (UINT)height, pixels, (BITMAPINFO *)&info, DIB_RGB_COLORS);
    FILE *file = ok ? fopen(path, "wb") : NULL;
    if (file != NULL) {
        BITMAPFILEHEADER header;
        memset(&header, 0, sizeof header);
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof header + sizeof info;
        header.bfSize = header.bfOffBits + imageSize;
        ok = fwrite(&header, sizeof header, 1, file) == 1 && fwrite(&info, sizeof info, 1, file) == 1 &&
             fwrite(pixels, 1, imageSize, file) == imageSize;
        ok = fclose(file) == 0 && ok;
    } else {
        ok = 0;
    }
    free(pixels);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return ok;
}

// The text of a message box, its lines joined by spaces so that the report keeps one line per message.
static void MessageText(HWND box, char *text, int size)
{
    text[0] = '\0';
    HWND label = GetDlgItem(box, 0xFFFF);
    if (label != NULL) GetWindowTextA(label, text, size);
    for (char *c = text; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r') *c = ' ';
    }
}

// A window of the installer's process: its dialog or one of its message boxes, whichever shows first.
static HWND WaitForDialogOrBox(DWORD processId, HANDLE process, DWORD milliseconds, int *isBox)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        HWND dialog = WaitForWindow("INSTALLER", "Pexolan PlugIns Installer", processId, 0);
        HWND box = WaitForWindow("#32770", "Pexolan PlugIn Installer", processId, 0);
        if (dialog != NULL || box != NULL) {
            *isBox = dialog == NULL;
            return dialog != NULL ? dialog : box;
        }
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return NULL;
    }
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: demo_driver SETUP.EXE SCREENSHOT.BMP\n");
        return 2;
    }
    // An installer started under emulation takes longer to show its first window.
    const char *timeoutText = getenv("PX_DRIVER_START_TIMEOUT_S");
    DWORD startMilliseconds = (timeoutText != NULL ? (DWORD)atoi(timeoutText) : 30) * 1000;
    char commandLine[MAX_PATH + 2];
    snprintf(commandLine, sizeof commandLine, "\"%s\"", argv[1]);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "demo: cannot start %s\n", argv[1]);
        return 1;
    }
    int status = 1;
    char text[512];
    int isBox = 0;
    HWND first = WaitForDialogOrBox(process.dwProcessId, process.hProcess, startMilliseconds, &isBox);
    if (first == NULL) {
        printf("no window: the installer ended or showed nothing within %lu s\n", startMilliseconds / 1000);
    } else if (isBox) {
        // The package was refused as the installer read it, before the dialog.
        MessageText(first, text, sizeof text);
        printf("verdict: %s\n", text);
        Sleep(700);
        if (SaveScreen(argv[2])) printf("screenshot saved\n");
        PostMessageA(first, WM_COMMAND, IDOK, 0);
    } else {
        HWND dialog = first;
        char destination[MAX_PATH];
        GetDlgItemTextA(dialog, 1000, destination, sizeof destination);
        printf("dialog shown; proposed destination: %s\n", destination);
        Sleep(700); // let it paint before the picture
        if (SaveScreen(argv[2])) printf("screenshot saved\n");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        HWND box = WaitForWindow("#32770", "Pexolan PlugIn Installer", process.dwProcessId, 60000);
        if (box != NULL) {
            MessageText(box, text, sizeof text);
            printf("verdict: %s\n", text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            status = strcmp(text, "Installation successfull!") == 0 ? 0 : 1;
            // A refused destination leaves the dialog open for another try: nobody is there to make one.
            if (WaitForSingleObject(process.hProcess, 2000) != WAIT_OBJECT_0 && IsWindow(dialog)) {
                printf("the dialog stayed open for another folder; pressing Cancel\n");
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        } else {
            fprintf(stderr, "demo: no verdict box appeared\n");
        }
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        status = 1;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    printf("installer exit code: %lu\n", exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}
