// An independent check that the place the install run composes for an entry stays inside the destination.
#ifndef INSTALL_PATH_MODEL_H
#define INSTALL_PATH_MODEL_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>

#include "portable/categories.h"
#include "portable/entry_paths.h"
#include "portable/name_rules.h"
#include "portable/path_text.h"
#include "portable/package_format.h"

// A broken invariant names itself and stops the run, so libFuzzer keeps the input.
#define REQUIRE(condition)                                                                   \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                         \
        }                                                                                    \
    } while (0)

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
