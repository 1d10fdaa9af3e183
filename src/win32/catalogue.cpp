// The Win32 edge of catalogue loading: the executable's own path, read into the loaded package's variables.
#include "catalogue.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include "loaded_package.h"
#include "../portable/code_page_fit.h"
#include "../portable/package_reader.h"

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

unsigned LoadedPackageCodePageRefusal(void)
{
    return CodePageRefusal(&packageHeader, entryRecords, entryRecordCount, GetACP());
}
