// Where the install run puts an entry: the folder and path texts, built portably so they can be fuzzed.
#ifndef ENTRY_PATHS_H
#define ENTRY_PATHS_H

#include <stdint.h>

// The target path of one entry below destination, or 0 when the folder or path text would pass 259 characters. The
// name must have passed the record verdict, which keeps it below its folder.
// folder receives the entry's folder text, path the full path; both are PATH_TEXT_SIZE bytes.
int ComposeEntryPaths(const char *destination, int32_t category, const char *name, char *folder, char *path);

#endif
