// Making a destination folder and every folder above it.
#ifndef FOLDER_CREATION_H
#define FOLDER_CREATION_H

// folder is a 260-byte buffer: trailing spaces are removed and a backslash appended in place.
// The process's current folder is the same afterwards as before.
void CreateFolderPath(char *folder);

#endif
