// Adler-32 in a few bytes of code, for the installer's link in place of zlib's unrolled one.
#ifndef SMALL_ADLER32_H
#define SMALL_ADLER32_H

#include <stddef.h>
#include <stdint.h>

// zlib's adler32: the sum continued over the bytes; with no bytes (a null pointer) the starting value, 1.
uint32_t SmallAdler32(uint32_t adler, const unsigned char *bytes, size_t size);

#endif
