// Loading the catalogue of the package appended to the running executable.
#ifndef CATALOGUE_H
#define CATALOGUE_H

#include <windows.h>
#include "package_reader.h"

#define LOADER_MESSAGE_STYLE (MB_TASKMODAL | MB_ICONEXCLAMATION)

extern const char kWrongVersionMessage[];
extern const char kNoMemoryMessage[];
extern const char kDamagedPackageMessage[];

// The message the loader shows for a reader result, or NULL when it shows none.
const char *LoaderMessage(PackageReadResult readResult);

// Loads the catalogue from the given file into the program-wide variables, showing the loader's message.
int LoadPackageCatalogueFrom(const wchar_t *path);

int LoadPackageCatalogue(void);

#endif
