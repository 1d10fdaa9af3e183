// Entry streaming on each CRC path: every byte handed on in pieces the buffer holds, and the verdict of the
// checksum the same whether the CRC is folded or zlib's.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>
#include <functional>
#include <string>

#include "fixtures.h"
#include "src/package/entry_stream.h"

namespace {

// A small buffer makes many pieces of small entries; pieces of 64 and 256 bytes are the foldings' smallest.
const size_t kBufferSize = 256;

struct Received {
    std::string bytes;
    size_t largestPiece = 0;
    unsigned pieces = 0;
    unsigned refusePiece = 0; // 0: takes every piece
};

int Receive(void *context, const unsigned char *piece, size_t size)
{
    Received *received = (Received *)context;
    received->bytes.append((const char *)piece, size);
    if (size > received->largestPiece) received->largestPiece = size;
    return ++received->pieces != received->refusePiece;
}

class StreamFile {
public:
    explicit StreamFile(const std::string &bytes) : bytes_(bytes)
    {
        EXPECT_EQ(1, WriteWholeFile(folder_ / "entries", bytes));
        file_ = _wfopen(WideFromUtf8(folder_ / "entries").c_str(), L"rb");
        EXPECT_NE(nullptr, file_);
    }
    ~StreamFile()
    {
        if (file_ != nullptr) fclose(file_);
    }
    FILE *file() const { return file_; }
    const std::string &bytes() const { return bytes_; }

private:
    ScratchFolder folder_;
    std::string bytes_;
    FILE *file_ = nullptr;
};

EntryRecord Checked(const std::string &file, size_t offset, size_t size, uint32_t crcChange = 0)
{
    EntryRecord record;
    memset(&record, 0, sizeof record);
    record.dataOffset = (int32_t)offset;
    record.dataSize = (int32_t)size;
    uint32_t crc = (uint32_t)crc32(0L, (const Bytef *)file.data() + offset, (uInt)size);
    record.reserved0 = (int32_t)(crc ^ crcChange);
    record.reserved1 = ENTRY_CHECKSUM_TAG_CRC32;
    return record;
}

struct Outcome {
    int result;
    Received received;
};

Outcome Stream(const StreamFile &file, const EntryRecord &record, unsigned refusePiece = 0)
{
    unsigned char buffer[kBufferSize];
    Outcome outcome;
    outcome.received.refusePiece = refusePiece;
    outcome.result = StreamEntry(file.file(), &record, buffer, sizeof buffer, Receive, &outcome.received);
    return outcome;
}

class StreamOnEachCrcPath : public EachCrcPath {};
INSTANTIATE_TEST_SUITE_P(EntryStream, StreamOnEachCrcPath, AllCrcPaths(), CrcPathName);

// Every size around the buffer's and the folding's steps, intact and damaged at either end or in the stored CRC.
TEST_P(StreamOnEachCrcPath, PiecesAndVerdicts)
{
    const size_t sizes[] = {1, 15, 16, 63, 64, kBufferSize - 1, kBufferSize, kBufferSize + 1, 2 * kBufferSize + 17, 1000};
    const size_t kOffset = 7;
    struct Damage {
        const char *what;
        std::function<void(std::string &, size_t size)> change;
        uint32_t crcChange;
        int result;
    };
    const Damage damages[] = {
        {"intact", [](std::string &, size_t) {}, 0, EntryStreamed},
        {"first byte flipped", [](std::string &f, size_t) { f[kOffset] ^= 0x01; }, 0, EntryChecksumMismatch},
        {"last byte flipped", [](std::string &f, size_t size) { f[kOffset + size - 1] ^= 0x80; }, 0,
         EntryChecksumMismatch},
        {"stored CRC one bit off", [](std::string &, size_t) {}, 1u << 31, EntryChecksumMismatch},
    };
    for (size_t size : sizes) {
        for (const Damage &damage : damages) {
            std::string original = PatternBytes(kOffset + size + 5, (unsigned)size);
            std::string bytes = original;
            damage.change(bytes, size);
            StreamFile file(bytes);
            std::string what = std::to_string(size) + " bytes, " + damage.what;
            Outcome outcome = Stream(file, Checked(original, kOffset, size, damage.crcChange));
            EXPECT_EQ(damage.result, outcome.result) << what;
            EXPECT_EQ(bytes.substr(kOffset, size), outcome.received.bytes) << what;
            EXPECT_LE(outcome.received.largestPiece, kBufferSize) << what;
        }
    }
}

// A piece refused by the receiver or a file that ends inside the entry stops the stream at once.
TEST_P(StreamOnEachCrcPath, StopsOnARefusedPieceOrAShortFile)
{
    std::string bytes = PatternBytes(10 * kBufferSize, 9);
    StreamFile file(bytes);
    for (unsigned refuse : {1u, 2u, 6u}) {
        Outcome refused = Stream(file, Checked(bytes, 0, 6 * kBufferSize), refuse);
        EXPECT_EQ(EntryNotTakenOn, refused.result) << "piece " << refuse;
        EXPECT_EQ(refuse, refused.received.pieces) << "piece " << refuse;
    }
    for (size_t start : {bytes.size() - 1, bytes.size() - kBufferSize, bytes.size() - 3 * kBufferSize - 1}) {
        EntryRecord beyond = Checked(bytes, start, bytes.size() - start);
        beyond.dataSize += 1;
        Outcome cut = Stream(file, beyond);
        EXPECT_EQ(EntryUnreadable, cut.result) << "from " << start;
        EXPECT_EQ(bytes.substr(start, (bytes.size() - start) / kBufferSize * kBufferSize), cut.received.bytes)
            << "from " << start;
    }
}

} // namespace
