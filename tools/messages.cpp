// pxpack's messages on the error output: errors, and notes that --quiet silences.
#include "messages.h"

#include <stdio.h>
#include "progress_line.h"

// Notes are the messages' own setting, set once from --quiet: they come from deep in a build (a folder's name, the
// stub), where nothing else needs --quiet, and passing it down there would carry it through every call for one line.
static bool notesSilenced = false;

void SilenceNotes(bool quiet)
{
    notesSilenced = quiet;
}

void PrintError(const std::string &message)
{
    // The progress line goes first, so that a message never shares its line.
    ProgressClear();
    fprintf(stderr, "pxpack: %s\n", message.c_str());
}

void PrintNote(const std::string &message)
{
    if (notesSilenced) return;
    ProgressClear();
    fprintf(stderr, "pxpack: note: %s\n", message.c_str());
}
