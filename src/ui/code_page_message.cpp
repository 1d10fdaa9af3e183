// The message for a package whose names are for systems of another language, shown in place of the dialog.
#include "code_page_message.h"

#include <stdarg.h>
#include <stdio.h>
#include <windows.h>
#include "globals.h"
#include "loader_message.h"
#include "../portable/code_pages.h"
#include "../win32/catalogue.h"

// Room for "Traditional Chinese (code page 4294967295)".
#define LANGUAGE_TEXT_SIZE 64

// Formats into text, always ending it within size. The system's run-time library formats it, as the log's lines:
// MinGW's own snprintf, which its C++ headers switch on, would bring its printf and floating-point conversion
// (20 KiB) into the installer. That one leaves no terminating zero on a text that fills the room, so one is put last.
static void FormatInto(char *text, size_t size, const char *format, ...)
{
    if (size == 0) return;
    va_list arguments;
    va_start(arguments, format);
    int length = _vsnprintf(text, size, format, arguments);
    va_end(arguments);
    if (length < 0 || (size_t)length >= size) text[size - 1] = '\0';
}

// "Japanese (code page 932)", or "code page 65001" for a code page without a language of the table (a system set to
// UTF-8 for programs that are not Unicode).
static void LanguageText(unsigned codePage, char *text, size_t size)
{
    const char *language = AnsiCodePageLanguage(codePage);
    if (language != NULL)
        FormatInto(text, size, "%s (code page %u)", language, codePage);
    else
        FormatInto(text, size, "code page %u", codePage);
}

void CodePageRefusalMessage(unsigned packageCodePage, unsigned systemCodePage, char *message, size_t size)
{
    char package[LANGUAGE_TEXT_SIZE];
    char system[LANGUAGE_TEXT_SIZE];
    LanguageText(packageCodePage, package, sizeof package);
    LanguageText(systemCodePage, system, sizeof system);
    const char *language = AnsiCodePageLanguage(packageCodePage);
    FormatInto(message, size,
             "This setup file is for systems whose language for non-Unicode programs is %s. This system's is %s: "
             "its files would get other names here, so nothing was installed.\n\n"
             "Please obtain the setup file made for your language, or set the language for non-Unicode programs "
             "to %s and restart Windows.\nExit.",
             package, system, language != NULL ? language : package);
}

int RefuseForCodePage(void)
{
    unsigned packageCodePage = LoadedPackageCodePageRefusal();
    if (packageCodePage == 0) return 0;
    char message[CODE_PAGE_MESSAGE_SIZE];
    CodePageRefusalMessage(packageCodePage, GetACP(), message, sizeof message);
    showMessageBox(NULL, message, captionText, LOADER_MESSAGE_STYLE);
    return 1;
}
