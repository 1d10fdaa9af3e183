// Writing a file beside its place, then putting it in place: the care every file the installer writes is written with.
#ifndef PUT_IN_PLACE_H
#define PUT_IN_PLACE_H

#include <windows.h>

// Names a file next to path that does not exist yet and creates it for writing; INVALID_HANDLE_VALUE when none can
// be made; temporary (PATH_TEXT_SIZE bytes) gets its name. On failure the last error tells why.
HANDLE CreateTemporaryNextTo(const char *path, char *temporary);

// Gives the completed and closed temporary file the name path: a rename where nothing stands yet (which never takes
// the place of a file that appeared meanwhile), else the replacement of an old file that may be replaced. 1 on success;
// on 0 the last error tells why.
int PutInPlace(const char *temporary, const char *path);

#endif
