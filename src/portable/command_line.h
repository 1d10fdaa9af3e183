// The installer's command line: /S for an install without any window, /LOG=file and /D=folder. Portable, no Win32:
// it reads the wide text as the system hands it over, so it is tested on its own.
#ifndef INSTALLER_COMMAND_LINE_H
#define INSTALLER_COMMAND_LINE_H

#include <stddef.h>
#include "package_format.h"

// Room for a destination or a log name: one character more than a path text holds, so that a text too long to use
// is seen as too long rather than taken cut.
#define OPTION_TEXT_SIZE (PATH_TEXT_SIZE + 1)

struct InstallerOptions {
    int silent;                 // /S was given as an argument of its own before any /D=
    int destinationGiven;       // /D= was given; destination holds what follows it
    int destinationQuoted;      // the text after /D= holds a double quote, which no folder name does
    int destinationCut;         // the text after /D= did not fit in destination
    wchar_t destination[OPTION_TEXT_SIZE];
    int logGiven;               // /LOG= was given before /D=; logPath holds its file name, without quotes
    int logCut;                 // the file name did not fit in logPath
    wchar_t logPath[OPTION_TEXT_SIZE];
};

// Reads a whole command line (the program's name first, as GetCommandLineW gives it) into options. Arguments are
// separated by blanks (spaces and tabs); a double quote opens a part in which blanks do not separate, and quotes are
// not part of an argument's text. /S is recognised as a whole argument and /LOG= at the start of one, both
// case-sensitive; any other argument is passed over. An argument that begins with /D= (or "/D=) takes the rest of the line, spaces included
// and without quotes, blanks at its end left off; what follows it is no argument.
void ParseInstallerCommandLine(const wchar_t *commandLine, InstallerOptions *options);

#endif
