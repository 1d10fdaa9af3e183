// The CRC-32 that entries carry (zlib's): folded with carry-less products where the processor can, zlib's otherwise.
#ifndef ENTRY_CRC32_H
#define ENTRY_CRC32_H

#include <stddef.h>
#include <stdint.h>

// zlib's CRC-32 polynomial, bit-reflected as zlib holds it (x^0 in bit 31, the first byte's lowest bit the highest
// power), without its x^32.
#define CRC32_REFLECTED_POLYNOMIAL 0xEDB88320u

// The CRC-32 of size bytes, continuing from crc (0 to start); equal to zlib's crc32 over pieces of any size.
uint32_t EntryCrc32(uint32_t crc, const unsigned char *bytes, size_t size);

// The paths EntryCrc32 can take, narrowest first: zlib's table; folding 128-bit lanes with PCLMULQDQ (SSE4.1);
// folding them four at a time in 512-bit registers with VPCLMULQDQ (AVX-512).
enum EntryCrc32Paths { EntryCrc32Zlib, EntryCrc32Narrow, EntryCrc32Wide };

// The path EntryCrc32 takes: the widest the processor offers (asked by CPUID at the first call), within the limit.
int EntryCrc32Path(void);

// Limits EntryCrc32 to the given path or a narrower one (EntryCrc32Wide, the default, sets no limit), so that
// tests can run every path on a processor that offers the widest.
void LimitEntryCrc32Path(int widest);

#endif
