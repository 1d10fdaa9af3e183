// Error texts: FormatMessage's, or, for the few numbers the installer gives for refusals of its own, texts of its own.
#include "system_error.h"

#include <string.h>
#include "../portable/path_text.h"

// The numbers that the installer gives itself where it refuses to replace a file (extract.cpp), with a text in Windows'
// manner for each: a system without a text for them (Wine) still gives the reason in words.
static const struct {
    DWORD error;
    const char *text;
} kOwnRefusals[] = {
    {ERROR_FILE_READ_ONLY, "The file is read only."},
    {ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory."},
};

// Windows' messages end in a line break, and a few run over several lines.
static void MakeOneLine(char *text)
{
    for (char *p = text; *p != '\0'; p++)
        if (*p == '\r' || *p == '\n' || *p == '\t') *p = ' ';
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

int SystemErrorText(DWORD error, char *text, size_t size)
{
    if (size == 0) return 0;
    text[0] = '\0';
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // The log is read by administrators and quoted in searches and reports: English where the system has it.
    const DWORD languages[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)};
    DWORD length = 0;
    for (size_t i = 0; i < sizeof languages / sizeof languages[0] && length == 0; i++)
        length = FormatMessageA(flags, NULL, error, languages[i], text, (DWORD)size, NULL);
    // A text that filled the buffer may be cut; none is better than half of one.
    if (length == 0 || length >= size) text[0] = '\0';
    for (size_t i = 0; i < sizeof kOwnRefusals / sizeof kOwnRefusals[0] && text[0] == '\0'; i++)
        if (kOwnRefusals[i].error == error) CopyPathText(text, size, kOwnRefusals[i].text);
    MakeOneLine(text);
    return text[0] != '\0';
}
