// The name under which the installer writes a file before it takes its own name.
#include "temporary_name.h"

#include <string.h>

// Builds the installer's temporary file name from a number: a fixed prefix and suffix around six
// base-36 letters when room allows, else a shorter form. Only the letters change between attempts.
#define TEMPORARY_PREFIX "~px"
#define TEMPORARY_SUFFIX ".tmp"
#define TEMPORARY_RANDOM_LENGTH 6
#define TEMPORARY_FULL_LENGTH (sizeof TEMPORARY_PREFIX - 1 + TEMPORARY_RANDOM_LENGTH + sizeof TEMPORARY_SUFFIX - 1)

void InstallerTemporaryName(char *name, size_t room, unsigned value)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    size_t randomLength = room >= TEMPORARY_FULL_LENGTH ? TEMPORARY_RANDOM_LENGTH : room > 1 ? room - 1 : 1;
    char *p = name;
    if (room >= TEMPORARY_FULL_LENGTH) {
        memcpy(p, TEMPORARY_PREFIX, sizeof TEMPORARY_PREFIX - 1);
        p += sizeof TEMPORARY_PREFIX - 1;
    } else if (room > 1) {
        *p++ = '~';
    }
    // The letters are value's digits in base 36, lowest first: value 37 gives "110000".
    for (size_t i = 0; i < randomLength; i++) {
        *p++ = kDigits[value % 36u];
        value /= 36u;
    }
    *p = '\0';
    if (room >= TEMPORARY_FULL_LENGTH) memcpy(p, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
}
