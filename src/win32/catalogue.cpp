// The Win32 edge of catalogue loading: the executable's own path and the loader's message boxes.
#include "catalogue.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include "../ui/globals.h"
#include "../portable/package_reader.h"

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

PackageReadResult ReadPackageCatalogueFrom(const wchar_t *path)
{
    // Extraction reopens the package by modulePath, so it must name the file the catalogue came from.
    if (path != modulePath) {
        size_t length = wcslen(path);
        if (length >= PATH_TEXT_SIZE) return PackageUnreadable;
        memcpy(modulePath, path, (length + 1) * sizeof *path);
    }
    FILE *stream = _wfopen(path, L"rb");
    if (stream == NULL) return PackageUnreadable;
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    PackageReadResult result = ReadPackageStream(stream, &header, &records, &count);
    fclose(stream);
    if (result != PackageLoaded) return result;
    packageHeader = header;
    entryRecords = records; // lives until the process ends
    entryRecordCount = count;
    return PackageLoaded;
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

PackageReadResult ReadOwnPackageCatalogue(void)
{
    // The wide name, because the ANSI one puts '?' or a look-alike where the code page lacks a character of
    // the folder's or the file's name: a download folder named after its user could not be opened, and a
    // neighbour named like the look-alike would be read in this file's place.
    DWORD length = GetModuleFileNameW(NULL, modulePath, PATH_TEXT_SIZE);
    // A cut path would name another file.
    if (length == 0 || length >= PATH_TEXT_SIZE) return PackageUnreadable;
    return ReadPackageCatalogueFrom(modulePath);
}

int LoadPackageCatalogue(void)
{
    return ShowLoaderOutcome(ReadOwnPackageCatalogue());
}
