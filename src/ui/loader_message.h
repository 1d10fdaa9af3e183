// What the user is told when the package cannot be loaded, and the loading that tells it.
#ifndef LOADER_MESSAGE_H
#define LOADER_MESSAGE_H

#include <windows.h>
#include "../portable/package_reader.h"

#define LOADER_MESSAGE_STYLE (MB_TASKMODAL | MB_ICONEXCLAMATION)

extern const char kWrongVersionMessage[];
extern const char kNoMemoryMessage[];
extern const char kDamagedPackageMessage[];
extern const char kUnreadableSetupMessage[];

// The message the loader shows for a reader result; NULL only for a loaded package.
const char *LoaderMessage(PackageReadResult readResult);

// Loads the catalogue from the given file, showing the loader's message; 1 when the catalogue is loaded.
int LoadPackageCatalogueFrom(const wchar_t *path);
// The same from the running executable's own file.
int LoadPackageCatalogue(void);

#endif
