// EntryCrc32 against zlib's crc32, its reference: every short length at every alignment, and a long buffer in
// random pieces as entries are streamed, on each path it can take.
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "src/portable/entry_crc32.h"

namespace {

uint32_t ZlibCrc(const unsigned char *bytes, size_t size)
{
    return (uint32_t)crc32(0L, bytes, (uInt)size);
}

class CrcOnEachPath : public EachCrcPath {};
INSTANTIATE_TEST_SUITE_P(EntryCrc32, CrcOnEachPath, AllCrcPaths(), CrcPathName);

TEST_P(CrcOnEachPath, TheCheckValue)
{
    EXPECT_EQ(0xCBF43926u, EntryCrc32(0, (const unsigned char *)"123456789", 9));
    EXPECT_EQ(0u, EntryCrc32(0, nullptr, 0));
    EXPECT_EQ(0x12345678u, EntryCrc32(0x12345678u, nullptr, 0));
}

// Every length up to 4 KiB covers the tail below 16 bytes, the lanes folded one by one and every count of whole
// rounds of either width; the start at each place within 16 bytes covers the unaligned loads.
TEST_P(CrcOnEachPath, EveryLengthToFourKibibytesAtEveryAlignment)
{
    const size_t kLongest = 4096, kAlignments = 16;
    std::string pattern = PatternBytes(kLongest + kAlignments, 5);
    const unsigned char *bytes = (const unsigned char *)pattern.data();
    for (size_t alignment = 0; alignment < kAlignments; alignment++)
        for (size_t size = 0; size <= kLongest; size++)
            ASSERT_EQ(ZlibCrc(bytes + alignment, size), EntryCrc32(0, bytes + alignment, size))
                << size << " bytes from " << alignment;
}

// The streaming case: a CRC in progress goes on across pieces of any length, cut anywhere.
TEST_P(CrcOnEachPath, ThreeMebibytesInRandomPieces)
{
    std::string pattern = PatternBytes(3u << 20, 8);
    const unsigned char *bytes = (const unsigned char *)pattern.data();
    const uint32_t whole = ZlibCrc(bytes, pattern.size());
    ASSERT_EQ(whole, EntryCrc32(0, bytes, pattern.size()));
    std::mt19937 random(18);
    // Short pieces, pieces around the rounds' size, and pieces as large as the copy buffer.
    const size_t largest[] = {40, 300, 70000, 1u << 20};
    for (int split = 0; split < 40; split++) {
        std::uniform_int_distribution<size_t> pieceSize(0, largest[split % 4]);
        uint32_t crc = 0;
        std::vector<size_t> cuts;
        for (size_t at = 0; at < pattern.size();) {
            size_t piece = std::min(pieceSize(random), pattern.size() - at);
            crc = EntryCrc32(crc, bytes + at, piece);
            cuts.push_back(piece);
            at += piece;
        }
        ASSERT_EQ(whole, crc) << "split " << split << " into " << cuts.size() << " pieces";
    }
}

} // namespace
