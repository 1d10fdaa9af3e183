// The installer's own Adler-32 against zlib's adler32, its reference: around the run after which the sums are
// reduced, with the bytes that make them largest, from starting values up to the modulus, and continued in pieces.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>

#include "fixtures.h"
#include "src/portable/small_adler32.h"

namespace {

uint32_t ZlibAdler(uint32_t start, const std::string &bytes)
{
    return (uint32_t)adler32(start, (const Bytef *)bytes.data(), (uInt)bytes.size());
}

uint32_t OwnAdler(uint32_t start, const std::string &bytes)
{
    return SmallAdler32(start, (const unsigned char *)bytes.data(), bytes.size());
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

}  // namespace
