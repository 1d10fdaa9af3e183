// Drives one install for the demonstration: starts the setup file, pictures its dialog, presses Install, reports.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND WaitForWindow(const char *className, const char *title, DWORD processId, DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        HWND window = FindWindowA(className, title);
        DWORD owner = 0;
        if (window != NULL) GetWindowThreadProcessId(window, &owner);
        if (window != NULL && owner == processId && IsWindowVisible(window)) return window;
        Sleep(50);
    }
    return NULL;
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

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: demo_driver SETUP.EXE SCREENSHOT.BMP\n");
        return 2;
    }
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
    HWND dialog = WaitForWindow("INSTALLER", "Pexolan PlugIns Installer", process.dwProcessId, 30000);
    if (dialog == NULL) {
        fprintf(stderr, "demo: the installer dialog did not appear\n");
    } else {
        char destination[MAX_PATH];
        GetDlgItemTextA(dialog, 1000, destination, sizeof destination);
        printf("dialog shown; proposed destination: %s\n", destination);
        Sleep(700); // let it paint before the picture
        if (SaveScreen(argv[2])) printf("screenshot saved\n");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        HWND box = WaitForWindow("#32770", "Pexolan PlugIn Installer", process.dwProcessId, 60000);
        if (box != NULL) {
            char text[512] = "";
            HWND label = GetDlgItem(box, 0xFFFF);
            if (label != NULL) GetWindowTextA(label, text, sizeof text);
            printf("verdict: %s\n", text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            status = strcmp(text, "Installation successfull!") == 0 ? 0 : 1;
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
