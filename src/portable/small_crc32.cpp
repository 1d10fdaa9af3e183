// CRC-32 from a table of 256 entries, for the installer's link in place of zlib's braided one.
//
// The installer takes the CRC-32 of every entry by folding with carry-less products (entry_crc32.cpp), on every
// processor that has them (every one that Windows 11 supports does), and this one only for the last bytes of a piece;
// zlib's crc32 is the fallback for processors that do not, and inflate refers to it for the gzip format, which the
// raw deflate streams of entries never use. zlib's is unrolled over 5 KiB of tables and 2 KiB of code; the installer
// is linked with --wrap=crc32, which sends every reference to __wrap_crc32 below: a table of 1 KiB, built by the
// compiler, and a loop of a few bytes. It gives zlib's results a byte a step, at about a fifth of zlib's speed, which
// on the processors without carry-less products is still more than their disks write.
#include "small_crc32.h"

#include <zlib.h>
#include "entry_crc32.h"

namespace {

const unsigned kByteValues = 256;
const int kByteBits = 8;

struct Crc32Table {
    uint32_t entries[kByteValues];
};

constexpr Crc32Table MakeTable()
{
    Crc32Table table = {};
    for (uint32_t byte = 0; byte < kByteValues; byte++) {
        uint32_t value = byte;
        for (int bit = 0; bit < kByteBits; bit++)
            value = (value & 1) ? (value >> 1) ^ CRC32_REFLECTED_POLYNOMIAL : value >> 1;
        table.entries[byte] = value;
    }
    return table;
}

constexpr Crc32Table kTable = MakeTable();

} // namespace

uint32_t SmallCrc32(uint32_t crc, const unsigned char *bytes, size_t size)
{
    if (bytes == NULL) return 0;
    crc = ~crc;
    for (; size > 0; size--) crc = kTable.entries[(crc ^ *bytes++) & (kByteValues - 1)] ^ (crc >> kByteBits);
    return ~crc;
}

extern "C" uLong __wrap_crc32(uLong crc, const Bytef *bytes, uInt size)
{
    return SmallCrc32((uint32_t)crc, bytes, size);
}
