// A progress line on standard error for builds and extractions of more than a few megabytes: the bytes done of the
// total and the file at hand, redrawn in place, and only where standard error is a terminal (never in a log or a
// pipe) and --quiet was not given.
#ifndef PROGRESS_LINE_H
#define PROGRESS_LINE_H

#include <stdint.h>
#include <string>

// Starts a line for total bytes; shows nothing for less than PROGRESS_MIN_BYTES.
void ProgressStart(int64_t total);

// The file whose bytes come next, as the author reads its name.
void ProgressFile(const std::string &name);

// bytes more are done.
void ProgressAdvance(int64_t bytes);

// Takes the line off the terminal, so that other output starts on a clean line; the next advance draws it again.
void ProgressClear();

// The work is done: the line goes for good.
void ProgressEnd();

#endif
