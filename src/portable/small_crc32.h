// CRC-32 from a table of 256 entries, for the installer's link in place of zlib's braided one.
#ifndef SMALL_CRC32_H
#define SMALL_CRC32_H

#include <stddef.h>
#include <stdint.h>

// zlib's crc32: the CRC continued over the bytes (0 to start); with no bytes (a null pointer), 0.
uint32_t SmallCrc32(uint32_t crc, const unsigned char *bytes, size_t size);

#endif
