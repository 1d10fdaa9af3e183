// The CRC-32 that entries carry (zlib's): folded with carry-less products where the processor can, zlib's otherwise.
#ifndef ENTRY_CRC32_H
#define ENTRY_CRC32_H

#include <stddef.h>
#include <stdint.h>

// The CRC-32 of size bytes, continuing from crc (0 to start); equal to zlib's crc32 over pieces of any size.
uint32_t EntryCrc32(uint32_t crc, const unsigned char *bytes, size_t size);

// 1 when EntryCrc32 folds with PCLMULQDQ (chosen by CPUID at the first call), 0 when it takes zlib's crc32.
int EntryCrc32Folds(void);

// Nonzero: EntryCrc32 takes zlib's crc32 whatever the processor has, so tests can run both paths.
void UseZlibCrc32Only(int on);

#endif
