// Loading the catalogue of the package appended to the running executable.
#ifndef CATALOGUE_H
#define CATALOGUE_H

#include <windows.h>
#include "../portable/package_reader.h"

// Loads the catalogue from the given file into the loaded package's variables without a word: the reader's result,
// or PackageUnreadable for a file that cannot be opened or whose name does not fit. The layer that owns the windows
// decides what the user is told: a message box, or an exit code for an install without windows.
PackageReadResult ReadPackageCatalogueFrom(const wchar_t *path);
// The same from the running executable's own file.
PackageReadResult ReadOwnPackageCatalogue(void);

// After loading: the code page the loaded package is for when its names would be written as other letters under
// this system's ANSI code page (CodePageRefusal), else 0. Nothing may be written when it is not 0.
unsigned LoadedPackageCodePageRefusal(void);

#endif
