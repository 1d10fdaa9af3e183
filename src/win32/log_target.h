// Whether the log that /LOG= names is a file that the install run writes.
#ifndef LOG_TARGET_H
#define LOG_TARGET_H

#include <stdint.h>

// The record of the loaded package whose installed file is the log's file, as the file system finds names (from the
// current folder, in any letter case, a slash for a backslash, a short name for a long one); -1 when none is. Only
// records that the run installs into destination (a folder text) count. logPath is an ANSI path text.
int32_t RecordWrittenAtLog(const char *logPath, const char *destination);

#endif
