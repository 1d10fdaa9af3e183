// Marks that a test program began, for scripts/wine-run: one that ended failed without the mark was never started.
#include <stdio.h>
#include <stdlib.h>

namespace {

// The file is made before main, before any test: a run without it cannot have run a test, so starting the program
// once more runs no test twice.
struct StartMark {
    StartMark()
    {
        const char *path = getenv("PX_WINE_RUN_STARTED");
        if (path == NULL || path[0] == '\0') return;
        FILE *mark = fopen(path, "wb");
        if (mark != NULL) fclose(mark);
    }
};

const StartMark startMark;

}  // namespace
