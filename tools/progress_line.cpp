// The progress line of long builds and extractions: drawn on standard error only when that is a terminal.
#include "progress_line.h"

#include <stdio.h>
#include <chrono>
#include <vector>
#include "pxpack_common.h"
#include "unicode_text.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// Below a few megabytes a build or an extraction ends before a line would tell anything.
#define PROGRESS_MIN_BYTES (4 << 20)
// Drawn at most this often, so that the terminal does not slow the copy down.
#define PROGRESS_REDRAW_MS 100
// The line's width: it must not wrap on a terminal of the usual 80 columns, or \r would not take it back.
#define PROGRESS_COLUMNS 79

static bool shown = false;
static bool drawn = false;
static int64_t totalBytes = 0;
static int64_t doneBytes = 0;
static std::string fileName;
static std::chrono::steady_clock::time_point lastDrawn;

static bool ErrorIsTerminal()
{
#ifdef _WIN32
    // _isatty also takes the NUL device for a terminal; a console has a mode.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

static std::string Megabytes(int64_t bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f", (double)bytes / 1e6);
    return text;
}

static void Draw()
{
    std::string line = "pxpack: " + Megabytes(doneBytes) + " of " + Megabytes(totalBytes) + " MB, ";
    // The name is cut by whole characters, its start kept.
    std::vector<std::string> characters = CharactersOf(PrintableUtf8(fileName));
    size_t columns = line.size();
    for (const std::string &character : characters) {
        if (columns + 1 > PROGRESS_COLUMNS) break;
        line += character;
        columns++;
    }
    line.append(PROGRESS_COLUMNS > columns ? PROGRESS_COLUMNS - columns : 0, ' ');
    fprintf(stderr, "\r%s\r", line.c_str());
    fflush(stderr);
    drawn = true;
    lastDrawn = std::chrono::steady_clock::now();
}

void ProgressStart(int64_t total)
{
    totalBytes = total;
    doneBytes = 0;
    drawn = false;
    shown = total >= PROGRESS_MIN_BYTES && !Quiet() && ErrorIsTerminal();
}

void ProgressFile(const std::string &name)
{
    fileName = name;
    if (shown) Draw();
}

void ProgressAdvance(int64_t bytes)
{
    doneBytes += bytes;
    if (!shown) return;
    std::chrono::steady_clock::duration since = std::chrono::steady_clock::now() - lastDrawn;
    if (!drawn || since >= std::chrono::milliseconds(PROGRESS_REDRAW_MS)) Draw();
}

void ProgressClear()
{
    if (!shown || !drawn) return;
    fprintf(stderr, "\r%*s\r", PROGRESS_COLUMNS, "");
    fflush(stderr);
    drawn = false;
}

void ProgressEnd()
{
    ProgressClear();
    shown = false;
}
