// The name under which the installer writes a file before it takes its own name (the builder's: tools/numbered_name.h).
#ifndef TEMPORARY_NAME_H
#define TEMPORARY_NAME_H

#include <stddef.h>

// The installer's: "~px", six letters or digits taken from value, ".tmp" (~px0k3z9q.tmp), at most room bytes and a
// zero written to name. Where the folder leaves less room, "~" and what fits of the letters, or a single letter in
// the last resort, so that every path that fits in 259 characters gets one. An interrupted run leaves such a file in
// the user's folder, where the pattern tells it apart from the package's files; no later run looks for it, so the
// letters are drawn anew at each attempt. Kept apart from the builder's names, whose code would bring the string
// library's exceptions into the installer.
void InstallerTemporaryName(char *name, size_t room, unsigned value);

#endif
