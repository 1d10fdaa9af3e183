// The system's own words for an error number, for the lines of the install log.
#ifndef SYSTEM_ERROR_H
#define SYSTEM_ERROR_H

#include <stddef.h>
#include <windows.h>

// Windows' number for an operation that a folder does not take, given where a folder stands in a file's place; the
// toolchain's headers lack it.
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

// Writes the system's text for error into text (size bytes) as one line, its line breaks made spaces and none at its
// end: in English where the system has it, else in the system's language. 0 when no text is known (text then empty).
int SystemErrorText(DWORD error, char *text, size_t size);

#endif
