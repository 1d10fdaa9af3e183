// The progress of long builds and extractions: redrawn in place on a terminal, or plain lines for a log.
#include "progress_line.h"

#include <stdio.h>
#include <chrono>
#include <vector>
#include "printable_text.h"
#include "unicode_text.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// Below a few megabytes a build or an extraction ends before a line redrawn on a terminal would tell anything.
#define PROGRESS_MIN_BYTES (4 << 20)
// Drawn at most this often, so that the terminal does not slow the copy down.
#define PROGRESS_REDRAW_MS 100
// A log gets a line at each file and at most this often within one: enough to see that a long encoding moves,
// few enough to read.
#define PROGRESS_LINE_SECONDS 5
// The line's width: it must not wrap on a terminal of the usual 80 columns, or \r would not take it back.
#define PROGRESS_COLUMNS 79
// Totals below this are counted in bytes, above it in megabytes.
#define PROGRESS_MEGABYTE 1000000

static bool linesAsked = false;  // --progress
static bool quietAsked = false;  // --quiet
static bool redrawn = false;     // the line is redrawn on a terminal
static bool drawn = false;       // and stands there now
static int64_t totalBytes = 0;
static int totalFiles = 0;
static int64_t fileStart = 0;    // the bytes of the files before the one at hand
static int64_t fileSize = 0;
static int64_t position = 0;     // in the file at hand, on this pass
static int pass = 1;
static int fileNumber = 0;
static std::string fileName;
static std::chrono::steady_clock::time_point lastShown;

void SetProgressForm(bool lines, bool quiet)
{
    linesAsked = lines;
    quietAsked = quiet;
}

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
    snprintf(text, sizeof text, "%.1f", (double)bytes / PROGRESS_MEGABYTE);
    return text;
}

static int64_t DoneBytes()
{
    return fileStart + (position < fileSize ? position : fileSize);
}

// "12.3 of 84.0 MB", or in bytes for a total below a megabyte.
static std::string Amounts()
{
    if (totalBytes < PROGRESS_MEGABYTE)
        return std::to_string((long long)DoneBytes()) + " of " + std::to_string((long long)totalBytes) + " bytes";
    return Megabytes(DoneBytes()) + " of " + Megabytes(totalBytes) + " MB";
}

static std::string PassText()
{
    return pass > 1 ? " (pass " + std::to_string(pass) + ")" : std::string();
}

static void Redraw()
{
    std::string line = "pxpack: " + Amounts() + ", ";
    // The name is cut by whole characters, its start kept.
    std::vector<std::string> characters = CharactersOf(PrintableUtf8(fileName) + PassText());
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
    lastShown = std::chrono::steady_clock::now();
}

// One line for a log: "pxpack: progress: 12.3 of 84.0 MB, file 1 of 2: Plugins/first.dll".
static void PrintLine()
{
    std::string file = fileNumber > 0 ? ", file " + std::to_string(fileNumber) + " of " + std::to_string(totalFiles) : "";
    fprintf(stderr, "pxpack: progress: %s%s: %s%s\n", Amounts().c_str(), file.c_str(), PrintableUtf8(fileName).c_str(),
            PassText().c_str());
    fflush(stderr);
    lastShown = std::chrono::steady_clock::now();
}

// Shown again when the interval of its form has passed since it was last shown, or now.
static void Show(bool now)
{
    std::chrono::steady_clock::duration since = std::chrono::steady_clock::now() - lastShown;
    if (linesAsked && (now || since >= std::chrono::seconds(PROGRESS_LINE_SECONDS))) PrintLine();
    if (redrawn && (now || !drawn || since >= std::chrono::milliseconds(PROGRESS_REDRAW_MS))) Redraw();
}

void ProgressStart(int64_t bytes, int files)
{
    totalBytes = bytes;
    totalFiles = files;
    fileStart = fileSize = position = 0;
    fileNumber = 0;
    drawn = false;
    redrawn = !linesAsked && bytes >= PROGRESS_MIN_BYTES && !quietAsked && ErrorIsTerminal();
}

void ProgressFile(const std::string &name, int number, int64_t size)
{
    fileStart += fileSize;
    fileSize = size;
    position = 0;
    pass = 1;
    fileNumber = number;
    fileName = name;
    Show(true);
}

void ProgressPass()
{
    // A pass that has read nothing yet is the same one still.
    if (position == 0) return;
    position = 0;
    pass++;
    Show(true);
}

void ProgressAdvance(int64_t bytes)
{
    ProgressAt(position + bytes);
}

void ProgressAt(int64_t reached)
{
    position = reached;
    Show(false);
}

void ProgressClear()
{
    if (!redrawn || !drawn) return;
    fprintf(stderr, "\r%*s\r", PROGRESS_COLUMNS, "");
    fflush(stderr);
    drawn = false;
}

void ProgressEnd()
{
    ProgressClear();
    redrawn = false;
}
