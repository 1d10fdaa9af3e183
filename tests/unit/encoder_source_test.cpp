// The file as the LZMA encoder reads it: the same bytes whatever the sizes asked for, down to one byte at a time,
// through the x86 branch filter or not; and each result the encoder can give named in its own message.
#include <gtest/gtest.h>
#include <stdio.h>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tools/encoder_source.h"
#include "tools/entry_lzma.h"

namespace {

// Bytes dense with calls (0xE8 and a 32-bit operand), which the filter rewrites and holds back across pieces.
std::string CallBytes(size_t size)
{
    std::string bytes;
    for (size_t i = 0; bytes.size() < size; i++) {
        bytes += '\xE8';
        for (int b = 0; b < 4; b++) bytes += (char)(i * 7 + b);
        bytes += (char)(0x90 + i % 3);
    }
    bytes.resize(size);
    return bytes;
}

std::string FilteredWhole(const std::string &bytes)
{
    std::string out = bytes;
    X86Filter filter;
    X86FilterStart(&filter);
    X86FilterEncode(&filter, (unsigned char *)&out[0], out.size());
    return out;
}

// Reads the whole file through the source, asking for the sizes in turn (round and round); the bytes, or what
// stopped the reading in *failure.
std::string ReadThrough(FILE *file, int64_t size, bool filtered, const std::vector<size_t> &asks, SRes *failure)
{
    X86Filter filter;
    X86FilterStart(&filter);
    EncoderSource source;
    StartEncoderSource(&source, file, size, filtered ? &filter : NULL, NULL, NULL);
    std::string got;
    *failure = SZ_OK;
    for (size_t turn = 0;; turn++) {
        unsigned char piece[64];
        size_t ask = asks[turn % asks.size()];
        size_t given = ask;
        SRes result = source.stream.Read(&source, piece, &given);
        if (result != SZ_OK) {
            *failure = result;
            break;
        }
        EXPECT_LE(given, ask);
        if (given == 0) break;
        got.append((const char *)piece, given);
    }
    return got;
}

TEST(EncoderSource, GivesTheSameBytesForEverySizeAsked)
{
    const std::string bytes = CallBytes(1000);
    ScratchFolder folder;
    ASSERT_EQ(1, WriteWholeFile(folder / "file", bytes));
    // The match finder asks for the last few bytes of its block: one to four, and larger pieces around them.
    const std::vector<std::vector<size_t>> askings = {{1}, {2}, {3}, {4}, {5}, {64}, {63, 1}, {61, 4, 2, 3}, {7, 1}};
    for (bool filtered : {true, false}) {
        for (const std::vector<size_t> &asks : askings) {
            SCOPED_TRACE(std::string(filtered ? "filtered" : "plain") + ", first ask " + std::to_string(asks[0]));
            FILE *file = _wfopen(WideFromUtf8(folder / "file").c_str(), L"rb");
            ASSERT_NE(nullptr, file);
            SRes failure = SZ_OK;
            std::string got = ReadThrough(file, (int64_t)bytes.size(), filtered, asks, &failure);
            fclose(file);
            EXPECT_EQ(SZ_OK, failure);
            EXPECT_TRUE(got == (filtered ? FilteredWhole(bytes) : bytes)) << got.size() << " bytes";
        }
    }
}

TEST(EncoderSource, AFileThatEndsEarlyStopsTheEncoder)
{
    const std::string bytes = CallBytes(100);
    ScratchFolder folder;
    ASSERT_EQ(1, WriteWholeFile(folder / "file", bytes));
    for (size_t ask : {1, 3, 64}) {
        FILE *file = _wfopen(WideFromUtf8(folder / "file").c_str(), L"rb");
        ASSERT_NE(nullptr, file);
        SRes failure = SZ_OK;
        ReadThrough(file, (int64_t)bytes.size() + 10, true, {ask}, &failure);
        fclose(file);
        EXPECT_EQ(SZ_ERROR_READ, failure) << "ask " << ask;
    }
}

// Each result the encoder can give says which it is, and none reads as another: a refusal of the reader's is no lack
// of memory.
TEST(EncoderSource, EveryEncoderResultHasItsOwnMessage)
{
    const struct {
        int result;
        const char *name;
    } results[] = {
        {SZ_ERROR_DATA, "SZ_ERROR_DATA"},           {SZ_ERROR_MEM, "SZ_ERROR_MEM"},
        {SZ_ERROR_CRC, "SZ_ERROR_CRC"},             {SZ_ERROR_UNSUPPORTED, "SZ_ERROR_UNSUPPORTED"},
        {SZ_ERROR_PARAM, "SZ_ERROR_PARAM"},         {SZ_ERROR_INPUT_EOF, "SZ_ERROR_INPUT_EOF"},
        {SZ_ERROR_OUTPUT_EOF, "SZ_ERROR_OUTPUT_EOF"}, {SZ_ERROR_READ, "SZ_ERROR_READ"},
        {SZ_ERROR_WRITE, "SZ_ERROR_WRITE"},         {SZ_ERROR_PROGRESS, "SZ_ERROR_PROGRESS"},
        {SZ_ERROR_FAIL, "SZ_ERROR_FAIL"},           {SZ_ERROR_THREAD, "SZ_ERROR_THREAD"},
    };
    std::set<std::string> seen;
    for (const auto &expected : results) {
        std::string text = EncoderResultText(expected.result, "file 'a.dll'");
        EXPECT_NE(std::string::npos, text.find(expected.name)) << text;
        EXPECT_NE(std::string::npos, text.find("file 'a.dll'")) << text;
        EXPECT_EQ(expected.result == SZ_ERROR_MEM, text.find("memory") != std::string::npos) << text;
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
    EXPECT_NE(std::string::npos, EncoderResultText(99, "file 'a.dll'").find("99"));
}

} // namespace
