// Loading the catalogue of the package appended to the running executable.
#ifndef CATALOGUE_H
#define CATALOGUE_H

#include <windows.h>
#include "../portable/package_reader.h"

#define LOADER_MESSAGE_STYLE (MB_TASKMODAL | MB_ICONEXCLAMATION)

extern const char kWrongVersionMessage[];
extern const char kNoMemoryMessage[];
extern const char kDamagedPackageMessage[];

// The message the loader shows for a reader result, or NULL when it shows none.
const char *LoaderMessage(PackageReadResult readResult);

// Loads the catalogue from the given file into the program-wide variables without a word: the reader's result, or
// PackageUnreadable for a file that cannot be opened or whose name does not fit. An install without windows turns
// it into its exit code.
PackageReadResult ReadPackageCatalogueFrom(const wchar_t *path);
// The same from the running executable's own file.
PackageReadResult ReadOwnPackageCatalogue(void);

// The same, showing the loader's message; 1 when the catalogue is loaded.
int LoadPackageCatalogueFrom(const wchar_t *path);
int LoadPackageCatalogue(void);

#endif
