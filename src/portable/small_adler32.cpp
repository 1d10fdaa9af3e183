// Adler-32 in a few bytes of code, for the installer's link in place of zlib's unrolled one.
//
// zlib's inflater refers to adler32 for the zlib format's check, which raw deflate streams (the only ones the
// installer inflates) do not carry, so it is never called there. The installer is linked with --wrap=adler32, which
// sends that reference to __wrap_adler32 below: zlib's own, 1.9 KiB of code unrolled for speed, stays out of the
// file. It still gives zlib's results, should a caller ever come.
#include "small_adler32.h"

#include <zlib.h>

// The largest prime below 2^16, the modulus of both sums.
static const uint32_t kAdlerBase = 65521;
// The most bytes that both sums take, from below the modulus, before they could pass 2^32 - 1.
static const size_t kBytesBeforeReduction = 5552;
static const uint32_t kAdlerStart = 1;

uint32_t SmallAdler32(uint32_t adler, const unsigned char *bytes, size_t size)
{
    if (bytes == NULL) return kAdlerStart;
    uint32_t low = (adler & 0xFFFF) % kAdlerBase;
    uint32_t high = (adler >> 16) % kAdlerBase;
    while (size > 0) {
        size_t run = size < kBytesBeforeReduction ? size : kBytesBeforeReduction;
        size -= run;
        for (; run > 0; run--) {
            low += *bytes++;
            high += low;
        }
        low %= kAdlerBase;
        high %= kAdlerBase;
    }
    return (high << 16) | low;
}

extern "C" uLong __wrap_adler32(uLong adler, const Bytef *bytes, uInt size)
{
    return SmallAdler32((uint32_t)adler, bytes, size);
}
