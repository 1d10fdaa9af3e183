// Progress of builds and extractions on standard error: a line redrawn in place where standard error is a terminal
// (only for more than a few megabytes, and not with --quiet), or with --progress plain lines on any output, for build
// logs: the bytes and files done of the total and the file at hand.
#ifndef PROGRESS_LINE_H
#define PROGRESS_LINE_H

#include <stdint.h>
#include <string>

// How progress shows, set once from the command line: with lines (--progress), plain lines, a terminal or not; with
// quiet (--quiet), no line redrawn on a terminal.
void SetProgressForm(bool lines, bool quiet);

// Starts the progress of totalBytes bytes in totalFiles files.
void ProgressStart(int64_t totalBytes, int totalFiles);

// The file of size bytes whose bytes come next, as the author reads its name: number counts it among the files from
// 1, 0 for one that is not (the installer stub).
void ProgressFile(const std::string &name, int number, int64_t size);

// Another pass over the file at hand starts (its bytes encoded another way, or stored as they are): its position goes
// back to the file's start, and the line names the pass.
void ProgressPass();

// bytes more of the file at hand are done.
void ProgressAdvance(int64_t bytes);

// The pass has come to position in the file at hand.
void ProgressAt(int64_t position);

// Takes the terminal's line off, so that other output starts on a clean line; the next advance draws it again.
void ProgressClear();

// The work is done: the terminal's line goes for good.
void ProgressEnd();

#endif
