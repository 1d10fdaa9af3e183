// The loader's message boxes: the text for each way a package fails to load, shown over the catalogue loading.
#include "loader_message.h"

#include "globals.h"
#include "../win32/catalogue.h"

const char kWrongVersionMessage[] =
    "Wrong EXE version!\n\nThis EXE is created with not compatible Pexolan-Installer version.\nExit.";
const char kNoMemoryMessage[] = "Can't allocate memory!";
const char kDamagedPackageMessage[] =
    "This setup file is damaged or incomplete.\n\nPlease obtain the setup file again.\nExit.";
const char kUnreadableSetupMessage[] =
    "This setup file cannot read itself.\n\nPlease copy it to a folder on this computer with a short path and "
    "start it from there.\nExit.";

const char *LoaderMessage(PackageReadResult readResult)
{
    // Every result is named, so that a new one cannot reach the user without a decision about its message.
    switch (readResult) {
    case PackageWrongVersion: return kWrongVersionMessage;
    case PackageNoMemory: return kNoMemoryMessage;
    // A file without a package end is the installer alone or, far more often, a download cut short: both are
    // mended by obtaining the setup file again, and a start that ends without a word would leave the user guessing.
    case PackageEmpty:
    case PackageDamaged: return kDamagedPackageMessage;
    case PackageUnreadable: return kUnreadableSetupMessage;
    case PackageLoaded: return NULL;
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
