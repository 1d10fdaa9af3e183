// pxpack's messages on the error output: errors, and notes that --quiet silences.
#ifndef MESSAGES_H
#define MESSAGES_H

#include <string>

// One line on the error output, after "pxpack: ".
void PrintError(const std::string &message);

// A note on the error output, after "pxpack: note: ": what the author may want to know, unless notes are silenced.
void PrintNote(const std::string &message);

// --quiet: no notes from here on; errors still print.
void SilenceNotes(bool quiet);

#endif
