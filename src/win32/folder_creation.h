// Making a destination folder and every folder above it.
#ifndef FOLDER_CREATION_H
#define FOLDER_CREATION_H

#include "../portable/path_text.h"

// folder is a 260-byte buffer: trailing spaces are removed and a backslash appended in place.
// The process's current folder is the same afterwards as before. lead holds the lead bytes of the folder's
// code page: a byte after one is part of its character, never a separator.
void CreateFolderPath(char *folder, const LeadByteTable *lead);

#endif
