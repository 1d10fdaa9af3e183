// Copying one entry's bytes out of the package into a file.
#ifndef EXTRACT_H
#define EXTRACT_H

#include <stdint.h>

// Between two pieces of a copy, the program shows the system that it is alive at most this often.
#define SIGN_OF_LIFE_INTERVAL_MS 100

// 1 when the entry's bytes are in the file named by path, 0 otherwise; on 0 an existing file there is untouched.
int ExtractEntry(int32_t index, const char *path);

#endif
