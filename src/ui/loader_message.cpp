// The loader's message boxes: the text for each way a package fails to load, shown over the catalogue loading.
#include "loader_message.h"

#include "globals.h"
#include "../win32/catalogue.h"

const char kWrongVersionMessage[] =
    "Wrong EXE version!\n\nThis EXE is created with not compatible Pexolan-Installer version.\nExit.";
const char kNoMemoryMessage[] = "Can't allocate memory!";
const char kDamagedPackageMessage[] =
    "This setup file is damaged or incomplete.\n\nPlease obtain the setup file again.\nExit.";

const char *LoaderMessage(PackageReadResult readResult)
{
    // Every result is named, so that a new one cannot reach the user without a decision about its message.
    switch (readResult) {
    case PackageWrongVersion: return kWrongVersionMessage;
    case PackageNoMemory: return kNoMemoryMessage;
    case PackageDamaged: return kDamagedPackageMessage;
    case PackageLoaded:
    case PackageUnreadable:
    case PackageEmpty: return NULL;
    }
    return NULL;
}

// Shows the loader's message for the result, if it has one; 1 when the catalogue is loaded.
static int ShowLoaderOutcome(PackageReadResult result)
{
    const char *message = LoaderMessage(result);
    if (message != NULL) showMessageBox(NULL, message, captionText, LOADER_MESSAGE_STYLE);
    return result == PackageLoaded ? 1 : 0;
}

int LoadPackageCatalogueFrom(const wchar_t *path)
{
    return ShowLoaderOutcome(ReadPackageCatalogueFrom(path));
}

int LoadPackageCatalogue(void)
{
    return ShowLoaderOutcome(ReadOwnPackageCatalogue());
}
