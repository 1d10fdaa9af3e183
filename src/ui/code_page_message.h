// What the user is told when the package is for systems of another language: its message, and the box that shows it.
#ifndef CODE_PAGE_MESSAGE_H
#define CODE_PAGE_MESSAGE_H

#include <stddef.h>

// Room for the message with the longest language names and code page numbers of ten digits.
#define CODE_PAGE_MESSAGE_SIZE 640

// The message that names the language and code page the package is for and this system's; always ends within size.
void CodePageRefusalMessage(unsigned packageCodePage, unsigned systemCodePage, char *message, size_t size);

// Shows the message, in the loader's style, when the loaded package is for another code page; 1 when it did, and
// then nothing may be installed.
int RefuseForCodePage(void);

#endif
