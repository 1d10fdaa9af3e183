// The installer's own CRC-32 against zlib's crc32, its reference: from the start and from other values, over every
// byte value, and continued in pieces.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>

#include "fixtures.h"
#include "src/portable/small_crc32.h"

namespace {

// zlib's crc32 is the reference sum, continued from start over the string's bytes.
uint32_t ZlibCrc(uint32_t start, const std::string &bytes)
{
    return (uint32_t)crc32(start, (const Bytef *)bytes.data(), (uInt)bytes.size());
}

uint32_t OwnCrc(uint32_t start, const std::string &bytes)
{
    return SmallCrc32(start, (const unsigned char *)bytes.data(), bytes.size());
}

TEST(SmallCrc32, GivesZlibsCrcInOneGoAndInPieces)
{
    std::string everyByte;
    // Bytes 0 through 255 in order, so every byte value passes through the CRC at least once.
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
        // Zero is the start of a new CRC; the other two check that a continued sum agrees as well.
        for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u})
            EXPECT_EQ(ZlibCrc(start, c.bytes), OwnCrc(start, c.bytes)) << c.what << " from " << std::hex << start;
        for (size_t cut : {size_t(1), c.bytes.size() / 3}) {
            // For "no bytes" a cut of 1 lies past the end, where substr would throw
            // std::out_of_range, so it is skipped.
            if (cut > c.bytes.size()) continue;
            // The first piece's CRC is the start for the rest, and the result must equal the CRC
            // of the whole in one go.
            EXPECT_EQ(ZlibCrc(0, c.bytes), OwnCrc(OwnCrc(0, c.bytes.substr(0, cut)), c.bytes.substr(cut)))
                << c.what << " cut at " << cut;
        }
    }
    // With a null buffer zlib's crc32 returns the starting value 0, so SmallCrc32 must give that
    // too whatever start it is handed.
    EXPECT_EQ((uint32_t)crc32(0, Z_NULL, 0), SmallCrc32(0xABCDEFu, NULL, 0)) << "no bytes at all start the CRC";
}

} // namespace
