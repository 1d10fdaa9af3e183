// The code page a package is built for: what the name rules need of it, taken from the system's conversions.
#ifndef CODE_PAGE_H
#define CODE_PAGE_H

#include <string>
#include "../src/install/name_rules.h"

// The code page the installer's names are spelled in unless --codepage names another: Western European Windows.
enum { DEFAULT_CODE_PAGE = 1252 };

// Fills traits for a Windows code page; 0 and a one-line reason when this system cannot convert to it.
int LoadCodePage(unsigned codePage, CodePageTraits *traits, std::string *error);

#endif
