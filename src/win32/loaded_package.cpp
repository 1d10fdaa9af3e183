// Storage for the program-wide variables of the loaded package.
#include "loaded_package.h"

wchar_t modulePath[PATH_TEXT_SIZE];
PackageHeader packageHeader;
EntryRecord *entryRecords;
int32_t entryRecordCount;
