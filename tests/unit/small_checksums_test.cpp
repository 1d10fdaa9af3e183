// The installer's own Adler-32 and CRC-32 against zlib's adler32 and crc32, their reference. Adler-32: around the
// run after which the sums are reduced, with the bytes that make them largest, from starting values up to the
// modulus, and continued in pieces. CRC-32: from the start and from other values, over every byte value, and
// continued in pieces.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>

#include "fixtures.h"
#include "src/portable/small_adler32.h"
#include "src/portable/small_crc32.h"

namespace {

// A checksum of zlib's or of the installer's, over a string of bytes from start.
template <typename Checksum, typename Length>
uint32_t Over(Checksum checksum, uint32_t start, const std::string &bytes, Length)
{
    return (uint32_t)checksum(start, (const unsigned char *)bytes.data(), (Length)bytes.size());
}

uint32_t ZlibAdler(uint32_t start, const std::string &bytes)
{
    return Over(adler32, start, bytes, uInt());
}

uint32_t OwnAdler(uint32_t start, const std::string &bytes)
{
    return Over(SmallAdler32, start, bytes, size_t());
}

uint32_t ZlibCrc(uint32_t start, const std::string &bytes)
{
    return Over(crc32, start, bytes, uInt());
}

uint32_t OwnCrc(uint32_t start, const std::string &bytes)
{
    return Over(SmallCrc32, start, bytes, size_t());
}

TEST(SmallAdler32, GivesZlibsSumsWhereTheyCouldOverflow)
{
    // 5552 bytes are the most that the sums may take between two reductions: bytes of 0xFF from starting sums just
    // below the modulus bring the second sum closest to 2^32.
    const size_t kRun = 5552;
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"no bytes", ""},
        {"one byte", "\xFF"},
        {"fifteen bytes", std::string(15, '\xFF')},
        {"one run of the largest bytes", std::string(kRun, '\xFF')},
        {"one byte past a run", std::string(kRun + 1, '\xFF')},
        {"three runs and a piece", std::string(3 * kRun + 100, '\xFF')},
        {"a mebibyte of varied bytes", PatternBytes(1u << 20, 3)},
    };
    const uint32_t starts[] = {1, 0x12345678u, 0xFFF0FFF0u};  // the last: both sums at the modulus less one
    for (const Case &c : cases)
        for (uint32_t start : starts)
            EXPECT_EQ(ZlibAdler(start, c.bytes), OwnAdler(start, c.bytes)) << c.what << " from " << std::hex << start;
}

TEST(SmallAdler32, ContinuesAcrossPiecesAndStartsAtOneWithoutBytes)
{
    std::string bytes = PatternBytes(3 * 5552 + 7, 11);
    const uint32_t whole = ZlibAdler(1, bytes);
    for (size_t cut : {size_t(0), size_t(1), size_t(5551), size_t(5552), size_t(9000), bytes.size()}) {
        uint32_t sum = OwnAdler(1, bytes.substr(0, cut));
        EXPECT_EQ(whole, OwnAdler(sum, bytes.substr(cut))) << "cut at " << cut;
    }
    EXPECT_EQ((uint32_t)adler32(0x12345678u, Z_NULL, 0), SmallAdler32(0x12345678u, nullptr, 0));
}

TEST(SmallCrc32, GivesZlibsCrcInOneGoAndInPieces)
{
    std::string everyByte;
    for (int value = 0; value < 256; value++) everyByte += (char)value;
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"no bytes", ""},
        {"one zero byte", std::string(1, '\0')},
        {"every byte value", everyByte},
        {"a mebibyte of varied bytes", PatternBytes(1u << 20, 5)},
    };
    for (const Case &c : cases) {
        for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u})
            EXPECT_EQ(ZlibCrc(start, c.bytes), OwnCrc(start, c.bytes)) << c.what << " from " << std::hex << start;
        for (size_t cut : {size_t(1), c.bytes.size() / 3}) {
            if (cut > c.bytes.size()) continue;
            EXPECT_EQ(ZlibCrc(0, c.bytes), OwnCrc(OwnCrc(0, c.bytes.substr(0, cut)), c.bytes.substr(cut)))
                << c.what << " cut at " << cut;
        }
    }
    EXPECT_EQ((uint32_t)crc32(0, Z_NULL, 0), SmallCrc32(0xABCDEFu, NULL, 0)) << "no bytes at all start the CRC";
}

}  // namespace
