// The install run over every entry of the loaded catalogue.
#ifndef INSTALL_RUN_H
#define INSTALL_RUN_H

#include <stdint.h>

// destination is a folder text; 1 when every one of the header's fileCount entries was written.
int InstallAllEntries(const char *destination);

// The target path of one entry below destination, or 0 when the entry must not be written
// (a name that leaves its folder, or a folder or path text over 259 characters).
// folder receives the entry's folder text, path the full path; both are PATH_TEXT_SIZE bytes.
int ComposeEntryPaths(const char *destination, int32_t category, const char *name, char *folder, char *path);

#endif
