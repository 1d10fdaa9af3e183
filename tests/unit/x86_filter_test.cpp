// The x86 branch filter: known answers (taken from liblzma's x86 filter, through Python's lzma module), the same bytes
// whatever the pieces, and decoding that undoes encoding.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "fixtures.h"
#include "src/portable/x86_filter.h"

namespace {

std::string FromHex(const char *text)
{
    std::string bytes;
    unsigned value = 0;
    int taken = 0;
    while (sscanf(text, " %2x%n", &value, &taken) == 1) {
        bytes += (char)value;
        text += taken;
    }
    return bytes;
}

// Runs the filter over bytes in pieces of pieceSize (0: one piece), each call given the bytes that the last held
// back and then the next piece, as a stream would; the bytes held at the end stay as they are.
std::string Filtered(const std::string &bytes, size_t pieceSize, bool encode, uint64_t *conversions = nullptr)
{
    std::string out = bytes;
    X86Filter filter;
    X86FilterStart(&filter);
    size_t done = 0;
    size_t presented = 0;
    while (presented < out.size()) {
        presented = pieceSize == 0 || out.size() - presented < pieceSize ? out.size() : presented + pieceSize;
        unsigned char *at = (unsigned char *)&out[done];
        size_t size = presented - done;
        size_t final = encode ? X86FilterEncode(&filter, at, size) : X86FilterDecode(&filter, at, size);
        EXPECT_LE(presented - done - final, (size_t)X86_FILTER_HELD_BACK);
        done += final;
    }
    if (conversions != nullptr) *conversions = filter.conversions;
    return out;
}

}  // namespace

// A near target made absolute (the address after the instruction added), a far one or a short tail left alone, and
// opcodes that follow each other closer than an instruction.
TEST(X86Filter, GivesTheKnownAnswers)
{
    const struct {
        const char *bytes;
        const char *encoded;
    } cases[] = {
        {"E8 00 00 00 00", "E8 05 00 00 00"},
        {"E9 FB FF FF FF", "E9 00 00 00 00"},
        {"E8 10 00 00 FF", "E8 15 00 00 FF"},
        {"E8 00 00 00 12", "E8 00 00 00 12"},
        {"E8 00 00 00", "E8 00 00 00"},
        {"90 E8 10 00 00 00", "90 E8 16 00 00 00"},
        {"90 90 90 E8 00 00 FF FF", "90 90 90 E8 08 00 FF FF"},
        {"E8 00 00 00 00 E8 00 00 00 00", "E8 05 00 00 00 E8 0A 00 00 00"},
        {"E8 E8 00 00 00 00", "E8 ED 00 00 00 00"},
        {"E8 E8 00 00 12 00", "E8 E8 06 00 12 00"},
        {"E8 FF 00 E8 00 00 00 00 00", "E8 04 01 E8 00 00 00 00 00"},
        {"E9 12 E8 FF FF 00 00 00", "E9 17 E8 FF FF 00 00 00"},
        {"E8 E8 E8 12 FF FF FF 00 00", "E8 ED E8 12 FF FF FF 00 00"},
        {"E8 E9 E8 00 FF E9 FF 12 E8 12 E9 E8", "E8 EE E8 00 FF E9 FF 12 E8 12 E9 E8"},
        {"80 E9 FF 00 E9 FF E9 E8 E9 12 12 FF", "80 E9 05 01 E9 FF E9 E8 F5 12 12 FF"},
        {"80 80 E9 E9 80 E9 FF 00 E8 00 FF E9", "80 80 E9 F0 80 E9 FF 00 E8 00 FF E9"},
        {"E9 00 E8 00 00 12 12 E8 12 80 80 00", "E9 05 E8 00 00 12 12 E8 1E 80 80 00"},
    };
    for (const auto &c : cases) {
        std::string bytes = FromHex(c.bytes);
        for (size_t piece : {(size_t)0, (size_t)1, (size_t)3}) {
            EXPECT_EQ(FromHex(c.encoded), Filtered(bytes, piece, true)) << c.bytes << ", pieces of " << piece;
            EXPECT_EQ(bytes, Filtered(FromHex(c.encoded), piece, false)) << c.bytes << ", pieces of " << piece;
        }
    }
}

// Code through the filter in pieces of any size gives the bytes of one pass, and decoding, in any pieces, gives the
// code back; fewer bytes than an instruction are never final on their own.
TEST(X86Filter, GivesTheSameBytesWhateverThePieces)
{
    const std::string code = BranchBytes(3001, 3);
    uint64_t conversions = 0;
    const std::string whole = Filtered(code, 0, true, &conversions);
    EXPECT_GT(conversions, 100u);
    for (size_t piece = 1; piece <= 2 * X86_INSTRUCTION_SIZE + 1; piece++) {
        EXPECT_TRUE(Filtered(code, piece, true) == whole) << "pieces of " << piece;
        EXPECT_TRUE(Filtered(whole, piece, false) == code) << "pieces of " << piece;
    }
    X86Filter filter;
    X86FilterStart(&filter);
    unsigned char call[X86_INSTRUCTION_SIZE - 1] = {0xE8, 0, 0, 0};
    EXPECT_EQ(0u, X86FilterEncode(&filter, call, sizeof call));
    EXPECT_EQ(0u, filter.position);
}
