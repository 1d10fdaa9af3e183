// Storage for the program-wide variables.
#include "globals.h"

wchar_t modulePath[PATH_TEXT_SIZE];
PackageHeader packageHeader;
EntryRecord *entryRecords;
int32_t entryRecordCount;

char destinationFolder[PATH_TEXT_SIZE];
char captionText[PATH_TEXT_SIZE];

MessageBoxFunction showMessageBox = MessageBoxA;
