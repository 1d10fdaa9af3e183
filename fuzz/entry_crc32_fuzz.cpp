// libFuzzer target: EntryCrc32 on each of its paths against zlib's crc32 over any bytes, whole and in pieces.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "install_path_model.h"
#include "portable/entry_crc32.h"

// The input is the bytes themselves: their first byte also picks the alignment of the copy and the bytes in
// turn the lengths of the pieces, so lengths and places around the 16- and 64-byte steps are all reached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t offset = size > 0 ? data[0] % 16 : 0;
    // Exactly as large as needed, so that the sanitizer sees a load past the end.
    unsigned char *copy = (unsigned char *)malloc(size > 0 ? offset + size : 1);
    REQUIRE(copy != NULL);
    if (size > 0) memcpy(copy + offset, data, size);
    const unsigned char *bytes = copy + offset;
    uint32_t expected = (uint32_t)crc32(0L, data, (uInt)size);

    for (int path = EntryCrc32Narrow; path <= EntryCrc32Wide; path++) {
        LimitEntryCrc32Path(path);
        REQUIRE(EntryCrc32(0, bytes, size) == expected);
        // In pieces, as an entry is streamed: every piece but the first continues a CRC in progress.
        uint32_t crc = 0;
        for (size_t at = 0, turn = 0; at < size; turn++) {
            size_t piece = 1 + (size_t)data[turn % size] * 5;
            if (piece > size - at) piece = size - at;
            crc = EntryCrc32(crc, bytes + at, piece);
            at += piece;
        }
        REQUIRE(crc == expected);
    }
    free(copy);
    return 0;
}
