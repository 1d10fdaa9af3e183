// Tiny helpers for path texts in fixed 260-byte buffers: every copy is bounded and reports whether it fit.
#ifndef PATH_TEXT_H
#define PATH_TEXT_H

#include <stddef.h>
#include <string.h>

// Copies text into a buffer of PATH_TEXT_SIZE bytes; 0 (and the buffer untouched) when it would not fit.
inline int CopyPathText(char *buffer, size_t bufferSize, const char *text)
{
    size_t length = strnlen(text, bufferSize);
    if (length >= bufferSize) return 0;
    memcpy(buffer, text, length + 1);
    return 1;
}

// Appends text; 0 (and the buffer untouched) when the result would not fit.
inline int AppendPathText(char *buffer, size_t bufferSize, const char *text)
{
    size_t used = strnlen(buffer, bufferSize);
    size_t length = strnlen(text, bufferSize);
    if (used >= bufferSize || length >= bufferSize - used) return 0;
    memcpy(buffer + used, text, length + 1);
    return 1;
}

// Appends one backslash unless the text already ends in one (an empty text gets one); 0 when there is no room.
inline int EnsureTrailingBackslash(char *buffer, size_t bufferSize)
{
    size_t used = strnlen(buffer, bufferSize);
    if (used > 0 && buffer[used - 1] == '\\') return 1;
    return AppendPathText(buffer, bufferSize, "\\");
}

#endif
