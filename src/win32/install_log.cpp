// The install log's file: lines written whole into a temporary file, which takes the log's name once closed.
#include "install_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "put_in_place.h"
#include "exact_ansi.h"

// Two path texts, an entry's name and a reason fit with room to spare.
#define LOG_LINE_SIZE 2048
#define LINE_END "\r\n"

int BeginInstallLog(InstallLog *log, const wchar_t *name)
{
    log->file = INVALID_HANDLE_VALUE;
    log->failed = 0;
    log->temporary[0] = '\0';
    if (ExactAnsiText(name, CP_ACP, log->path, sizeof log->path) != AnsiExact || log->path[0] == '\0') return 0;
    log->file = CreateTemporaryNextTo(log->path, log->temporary);
    return log->file != INVALID_HANDLE_VALUE;
}

static void WriteLogBytes(InstallLog *log, const char *bytes, size_t size)
{
    DWORD written = 0;
    if (log->failed || log->file == INVALID_HANDLE_VALUE) return;
    if (!WriteFile(log->file, bytes, (DWORD)size, &written, NULL) || written != size) log->failed = 1;
}

void WriteLogLine(InstallLog *log, const char *format, ...)
{
    char line[LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    // The system's run-time library formats the log's %s, %.*s, %d and %ld: a line too long gives -1, or the whole
    // room without a terminating zero, and both are refused below. MinGW's own vsnprintf, which its C++ headers
    // switch on, would bring its printf and floating-point conversion (20 KiB) into the installer.
    int length = _vsnprintf(line, sizeof line - (sizeof LINE_END - 1), format, arguments);
    va_end(arguments);
    if (length < 0 || (size_t)length >= sizeof line - (sizeof LINE_END - 1)) {
        log->failed = 1;
        return;
    }
    memcpy(line + length, LINE_END, sizeof LINE_END);
    WriteLogBytes(log, line, (size_t)length + sizeof LINE_END - 1);
}

void WriteLogMessage(InstallLog *log, const char *lead, const char *message)
{
    char flat[LOG_LINE_SIZE];
    size_t length = 0;
    const char *p = message;
    for (; *p != '\0' && length + 1 < sizeof flat; p++) {
        if (*p != '\n') flat[length++] = *p;
        else if (length > 0 && flat[length - 1] != ' ') flat[length++] = ' ';
    }
    if (*p != '\0') log->failed = 1; // never cut
    flat[length] = '\0';
    WriteLogLine(log, "%s%s", lead, flat);
}

int FinishInstallLog(InstallLog *log)
{
    if (log->file == INVALID_HANDLE_VALUE) return 0;
    int ok = !log->failed;
    if (!CloseHandle(log->file)) ok = 0;
    log->file = INVALID_HANDLE_VALUE;
    if (ok) ok = PutInPlace(log->temporary, log->path);
    if (!ok) DeleteFileA(log->temporary);
    return ok;
}
