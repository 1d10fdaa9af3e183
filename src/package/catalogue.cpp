// The Win32 edge of catalogue loading: the executable's own path and the loader's message boxes.
#include "catalogue.h"

#include <string.h>
#include "../globals.h"
#include "package_reader.h"

const char kWrongVersionMessage[] =
    "Wrong EXE version!\n\nThis EXE is created with not compatible Pexolan-Installer version.\nExit.";
const char kNoMemoryMessage[] = "Can't allocate memory!";
const char kDamagedPackageMessage[] =
    "This setup file is damaged or incomplete.\n\nPlease obtain the setup file again.\nExit.";

const char *LoaderMessage(int readResult)
{
    switch (readResult) {
    case PackageWrongVersion: return kWrongVersionMessage;
    case PackageNoMemory: return kNoMemoryMessage;
    case PackageDamaged: return kDamagedPackageMessage;
    default: return NULL;
    }
}

int LoadPackageCatalogueFrom(const char *path)
{
    // Extraction reopens the package by modulePath, so it must name the file the catalogue came from.
    if (path != modulePath) {
        size_t length = strlen(path);
        if (length >= sizeof modulePath) return 0;
        memcpy(modulePath, path, length + 1);
    }
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    int result = ReadPackageFile(path, &header, &records, &count);
    const char *message = LoaderMessage(result);
    if (message != NULL) showMessageBox(NULL, message, captionText, LOADER_MESSAGE_STYLE);
    if (result != PackageLoaded) return 0;
    packageHeader = header;
    entryRecords = records; // lives until the process ends
    entryRecordCount = count;
    return 1;
}

int LoadPackageCatalogue(void)
{
    DWORD length = GetModuleFileNameA(NULL, modulePath, sizeof modulePath);
    // A cut path would name another file.
    if (length == 0 || length >= sizeof modulePath) return 0;
    return LoadPackageCatalogueFrom(modulePath);
}
