// Where the install run puts an entry, restated portably, and an independent check that the place stays inside.
#ifndef INSTALL_PATH_MODEL_H
#define INSTALL_PATH_MODEL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "install/categories.h"
#include "install/name_rules.h"
#include "install/path_text.h"
#include "package/package_format.h"

// The same steps as ComposeEntryPaths in install_run.cpp, which cannot be built natively because it pulls in
// windows.h through globals.h. Keep the two in step.
inline int ComposeModelPaths(const char *destination, int32_t category, const char *name, char *folder, char *path)
{
    if (strnlen(name, PATH_TEXT_SIZE) >= PATH_TEXT_SIZE || !IsContainedName(name)) return 0;
    if (!CopyPathText(folder, PATH_TEXT_SIZE, destination)) return 0;
    const char *subfolder = CategorySubfolder(category);
    if (subfolder != NULL && !AppendPathText(folder, PATH_TEXT_SIZE, subfolder)) return 0;
    if (!CopyPathText(path, PATH_TEXT_SIZE, folder) || !AppendPathText(path, PATH_TEXT_SIZE, name)) return 0;
    return 1;
}

enum PlacementVerdict {
    PlacementInside = 0,
    PlacementClimbs,      // a component resolves to a parent above the starting folder
    PlacementColon        // a drive or stream colon: the text no longer names a plain file below the folder
};

// Resolves text as components below some folder the way Windows does, deliberately on the pessimistic side:
// both separators count, trailing dots and spaces are dropped, and so a component of only dots and spaces with
// two or more dots is taken as "..", one with a single dot (or none) as ".". Empty components stay put.
inline int ResolveBelowFolder(const char *text, size_t length)
{
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; i++) {
        char c = i < length ? text[i] : '\0';
        if (c == ':') return PlacementColon;
        if (i < length && c != '\\' && c != '/') continue;
        size_t dots = 0;
        int onlyDotsAndSpaces = 1;
        for (size_t k = start; k < i; k++) {
            if (text[k] == '.') dots++;
            else if (text[k] != ' ') onlyDotsAndSpaces = 0;
        }
        if (!onlyDotsAndSpaces) depth++;
        else if (dots >= 2 && --depth < 0) return PlacementClimbs;
        start = i + 1;
    }
    return PlacementInside;
}

#endif
