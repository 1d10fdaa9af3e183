// The package's code page for the builder on Linux and other POSIX systems: names as this system's file names.
#include "code_page.h"

// File names here are UTF-8.
int NativeFileName(const std::string &bytes, unsigned codePage, std::string *name)
{
    return FromCodePage(bytes, codePage, name);
}
