// Drives one install for the demonstration and for trying a setup file: starts it, pictures its dialog (or the
// message it refuses with), presses Install and reports the verdict and the exit code. Given the setup file's
// arguments, it starts it with exactly those; a run with /S shows no window, and its exit code is its verdict.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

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

// The text of a message box with each run of line breaks (a blank line between its sentences) put as one space, so
// that the report keeps one line per message, as the documentation quotes it.
static void MessageText(HWND box, char *text, int size)
{
    text[0] = '\0';
    HWND label = GetDlgItem(box, 0xFFFF);
    if (label != NULL) GetWindowTextA(label, text, size);
    char *to = text;
    int inBreak = 0;
    for (const char *from = text; *from != '\0'; ++from) {
        int isBreak = *from == '\n' || *from == '\r';
        if (!isBreak) *to++ = *from;
        else if (!inBreak) *to++ = ' ';
        inBreak = isBreak;
    }
    *to = '\0';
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

// The longest command line Windows takes, in characters, its end included.
#define COMMAND_LINE_SIZE 32768

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: demo_driver SETUP.EXE SCREENSHOT.BMP [ARGUMENTS]\n");
        return 2;
    }
    // An installer started under emulation takes longer to show its first window.
    const char *timeoutText = getenv("PX_DRIVER_START_TIMEOUT_S");
    DWORD startMilliseconds = (timeoutText != NULL ? (DWORD)atoi(timeoutText) : 30) * 1000;
    // The arguments follow the quoted program name and one blank, exactly as given: no quotes are added or taken.
    // They are read as Unicode, so that no name is changed on its way, whatever the code page.
    int wideCount = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wide == NULL || wideCount != argc) {
        fprintf(stderr, "demo: cannot read the command line\n");
        return 2;
    }
    static wchar_t commandLine[COMMAND_LINE_SIZE];
    int length = argc == 4 ? _snwprintf(commandLine, COMMAND_LINE_SIZE, L"\"%ls\" %ls", wide[1], wide[3])
                           : _snwprintf(commandLine, COMMAND_LINE_SIZE, L"\"%ls\"", wide[1]);
    if (length < 0 || length >= COMMAND_LINE_SIZE) {
        fprintf(stderr, "demo: the command line would be longer than Windows takes\n");
        return 2;
    }
    if (argc == 4) printf("arguments: %s\n", argv[3]);
    // It starts in its own folder, as from a double-click, so that a relative /LOG= name is taken from there.
    static wchar_t folder[COMMAND_LINE_SIZE];
    const wchar_t *lastBackslash = wcsrchr(wide[1], L'\\');
    size_t folderLength = lastBackslash != NULL ? (size_t)(lastBackslash - wide[1]) + 1 : 0;
    if (folderLength >= COMMAND_LINE_SIZE) {
        fprintf(stderr, "demo: the setup file's path is longer than Windows takes\n");
        return 2;
    }
    wmemcpy(folder, wide[1], folderLength);
    folder[folderLength] = L'\0';
    LocalFree(wide);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, folderLength > 0 ? folder : NULL, &startup,
                        &process)) {
        fprintf(stderr, "demo: cannot start %s\n", argv[1]);
        return 1;
    }
    int status = 1;
    char text[512];
    int isBox = 0;
    int windowless = 0;
    HWND first = WaitForDialogOrBox(process.dwProcessId, process.hProcess, startMilliseconds, &isBox);
    if (first == NULL && WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
        // An install with /S: its exit code is its verdict.
        printf("the installer ended without a window\n");
        windowless = 1;
    } else if (first == NULL) {
        printf("no window: the installer showed nothing within %lu s\n", startMilliseconds / 1000);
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
    if (windowless) status = exitCode == 0 ? 0 : 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}
