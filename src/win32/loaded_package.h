// The program-wide variables of the package the installer carries: its file, header and records.
#ifndef LOADED_PACKAGE_H
#define LOADED_PACKAGE_H

#include <stdint.h>
#include "../portable/package_format.h"

// Written once by the catalogue loader and only read afterwards, by extraction and the install run.
extern wchar_t modulePath[PATH_TEXT_SIZE]; // wide: the file is found and reopened by its exact name
extern PackageHeader packageHeader;
extern EntryRecord *entryRecords;
extern int32_t entryRecordCount; // the records that entryRecords really holds; no walk may pass it

#endif
