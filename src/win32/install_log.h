// The log of an install without windows: a text file of lines, written beside its name and named only when complete.
#ifndef INSTALL_LOG_H
#define INSTALL_LOG_H

#include <windows.h>
#include "../portable/package_format.h"

struct InstallLog {
    HANDLE file;                      // the temporary file while the log is written; INVALID_HANDLE_VALUE otherwise
    int failed;                       // a line could not be written whole
    char path[PATH_TEXT_SIZE];        // the log's own name
    char temporary[PATH_TEXT_SIZE];   // the name it is written under
};

// Creates the log's temporary file beside the file that name (wide, as given) names. 0 when the name is not
// spelled exactly in the system's ANSI code page, like a destination, or no file can be made there.
int BeginInstallLog(InstallLog *log, const wchar_t *name);

// Writes one line (printf format, ended with CR LF); a line too long for the log's buffer or written short marks the
// log failed, so that no line is ever cut.
void WriteLogLine(InstallLog *log, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Writes a message of the installer's boxes as one line, each run of line breaks made a space.
void WriteLogMessage(InstallLog *log, const char *lead, const char *message);

// Closes the log and gives it its name, replacing an older log; 1 when every line went. On 0 the temporary file is
// gone and an older log stays as it was.
int FinishInstallLog(InstallLog *log);

#endif
