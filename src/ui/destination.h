// A destination as the user gives it, typed in the dialog or named on the command line, made a folder text.
#ifndef DESTINATION_H
#define DESTINATION_H

#include <stddef.h>
#include "../portable/path_text.h"

// Converts the wide text into a folder text of the system's ANSI code page in folder (folderSize bytes), ending in a
// backslash; DestinationFine, or why it cannot be used, and then folder holds empty text. Read wide, because the
// ANSI form bends what the code page lacks into look-alikes: "Pexol\u0101n" would become "Pexolan", and
// full-width dots "..".
DestinationProblem PrepareDestination(const wchar_t *typed, char *folder, size_t folderSize);

#endif
