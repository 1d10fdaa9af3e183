// Entry streaming on each CRC path: every byte handed on in pieces the buffer holds, and the verdict of the
// checksum the same whether the CRC is folded or zlib's; deflated entries inflated within their recorded size.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>
#include <functional>
#include <string>

#include "fixtures.h"
#include "src/package/entry_stream.h"
#include "tools/entry_deflate.h"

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

// A file holding a deflated entry of original between some bytes before and after it, and its record.
struct DeflatedFile {
    std::string original;
    std::string stored;
    std::string file;
    EntryRecord record;
};

const size_t kBefore = 11;

DeflatedFile Deflated(const std::string &original, const std::string &after = "tail!")
{
    DeflatedFile deflated;
    deflated.original = original;
    deflated.stored = DeflatedEntry(original);
    deflated.file = std::string(kBefore, 'h') + deflated.stored + after;
    memset(&deflated.record, 0, sizeof deflated.record);
    deflated.record.dataOffset = (int32_t)kBefore;
    deflated.record.dataSize = (int32_t)deflated.stored.size();
    deflated.record.reserved0 = (int32_t)crc32(0L, (const Bytef *)original.data(), (uInt)original.size());
    deflated.record.reserved1 = ENTRY_CHECKSUM_TAG_DEFLATED_CRC32;
    return deflated;
}

void SetRecordedSize(DeflatedFile &deflated, uint32_t size)
{
    WriteLe32((unsigned char *)&deflated.file[kBefore + DEFLATED_SIZE_AT], (int32_t)size);
}

// A deflated entry is handed on inflated, in pieces of at most the buffer's size, whatever its size against the
// buffer's share for stored bytes; only a buffer too small to split refuses to stream it.
TEST(EntryStreamDeflated, InflatesEveryByteInPiecesTheBufferHolds)
{
    const size_t sizes[] = {1, 100, kBufferSize, 7 * kBufferSize + 3, 200000};
    for (size_t size : sizes) {
        for (bool compressible : {true, false}) {
            DeflatedFile deflated = Deflated(compressible ? CompressibleBytes(size, 4) : PatternBytes(size, 4));
            StreamFile file(deflated.file);
            std::string what = std::to_string(size) + (compressible ? " bytes of text" : " bytes of noise");
            Outcome outcome = Stream(file, deflated.record);
            EXPECT_EQ(EntryStreamed, outcome.result) << what;
            EXPECT_TRUE(outcome.received.bytes == deflated.original) << what;
            EXPECT_LE(outcome.received.largestPiece, kBufferSize) << what;
            for (size_t bufferSize : {(size_t)2, (size_t)3, (size_t)17}) {
                std::vector<unsigned char> buffer(bufferSize);
                Received received;
                EXPECT_EQ(EntryStreamed, StreamEntry(file.file(), &deflated.record, buffer.data(), bufferSize,
                                                     Receive, &received))
                    << what << ", buffer of " << bufferSize;
                EXPECT_TRUE(received.bytes == deflated.original) << what << ", buffer of " << bufferSize;
            }
        }
    }
    DeflatedFile deflated = Deflated("x");
    StreamFile file(deflated.file);
    unsigned char one[1];
    EXPECT_EQ(EntryNothingToStream, StreamEntry(file.file(), &deflated.record, one, sizeof one, Receive, nullptr));
}

// Every way a deflated entry can differ from what it records is refused, and never more than the recorded size is
// handed on: a stream that would go on inflating is stopped at that size.
TEST(EntryStreamDeflated, RefusesEveryStreamThatDoesNotGiveWhatItRecords)
{
    const std::string text = CompressibleBytes(5000, 8);
    // The text deflated as it is, but recording another size.
    auto recording = [&text](uint32_t size) {
        return [&text, size] {
            DeflatedFile d = Deflated(text);
            SetRecordedSize(d, size);
            return d;
        };
    };
    struct Case {
        const char *what;
        std::function<DeflatedFile()> make;
        int result;
        size_t mostReceived;  // at most this many bytes are handed on
    };
    const Case cases[] = {
        {"intact", [&] { return Deflated(text); }, EntryStreamed, text.size()},
        {"a byte of the stream changed",
         [&] {
             DeflatedFile d = Deflated(text);
             d.file[kBefore + d.stored.size() / 2] ^= 0x10;
             return d;
         },
         -1, text.size()},
        {"the CRC one bit off",
         [&] {
             DeflatedFile d = Deflated(text);
             d.record.reserved0 ^= 1;
             return d;
         },
         EntryChecksumMismatch, text.size()},
        {"recorded one byte short", recording((uint32_t)text.size() - 1), EntryWrongSize, text.size() - 1},
        {"recorded one byte long", recording((uint32_t)text.size() + 1), EntryWrongSize, text.size()},
        {"recorded size 0", recording(0), EntryWrongSize, 0},
        {"recorded size 2 GiB", recording(0x80000000u), EntryWrongSize, 0},
        {"recorded size 4 GiB less one", recording(0xFFFFFFFFu), EntryWrongSize, 0},
        {"a bomb: 16 MiB of zeros recording 1000 bytes",
         [&] {
             DeflatedFile d = Deflated(std::string(16u << 20, '\0'));
             SetRecordedSize(d, 1000);
             return d;
         },
         EntryWrongSize, 1000},
        {"the stream cut by one byte",
         [&] {
             DeflatedFile d = Deflated(text);
             d.record.dataSize -= 1;
             return d;
         },
         EntryStreamDamaged, text.size()},
        {"a byte after the end of the stream",
         [&] {
             DeflatedFile d = Deflated(text);
             d.record.dataSize += 1;
             return d;
         },
         EntryStreamDamaged, text.size()},
        {"a second stream after the first",
         [&] {
             DeflatedFile d = Deflated(text, DeflatedEntry(text).substr(DEFLATED_STREAM_AT));
             d.record.dataSize = (int32_t)(d.file.size() - kBefore);
             return d;
         },
         EntryStreamDamaged, text.size()},
        {"no stream after the prefix",
         [&] {
             DeflatedFile d = Deflated(text);
             d.record.dataSize = DEFLATED_PREFIX_SIZE;
             return d;
         },
         EntryStreamDamaged, 0},
        {"not deflate at all",
         [&] {
             DeflatedFile d = Deflated(text);
             std::fill(d.file.begin() + kBefore + DEFLATED_STREAM_AT, d.file.begin() + kBefore + d.stored.size(),
                       '\xFF');
             return d;
         },
         EntryStreamDamaged, 0},
        {"the entry reaching past the file's end",
         [&] {
             DeflatedFile d = Deflated(text, "");
             d.record.dataSize += 1;
             return d;
         },
         EntryUnreadable, text.size()},
    };
    for (const Case &c : cases) {
        DeflatedFile deflated = c.make();
        StreamFile file(deflated.file);
        Outcome outcome = Stream(file, deflated.record);
        if (c.result == -1) {
            EXPECT_TRUE(outcome.result == EntryStreamDamaged || outcome.result == EntryChecksumMismatch ||
                        outcome.result == EntryWrongSize)
                << c.what << ": " << outcome.result;
        } else {
            EXPECT_EQ(c.result, outcome.result) << c.what;
        }
        EXPECT_LE(outcome.received.bytes.size(), c.mostReceived) << c.what;
        EXPECT_TRUE(deflated.original.compare(0, outcome.received.bytes.size(), outcome.received.bytes) == 0 ||
                    c.result == -1)
            << c.what << ": the pieces are not the inflated bytes";
    }
}

// --list reads the recorded size alone; a size outside 1 byte to 2 GiB less one is no size.
TEST(EntryStreamDeflated, RecordedSizeIsReadWithinItsBounds)
{
    const struct {
        uint32_t recorded;
        int readable;
    } cases[] = {{1, 1}, {5000, 1}, {0x7FFFFFFFu, 1}, {0, 0}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto &c : cases) {
        DeflatedFile deflated = Deflated("abc");
        SetRecordedSize(deflated, c.recorded);
        StreamFile file(deflated.file);
        int32_t size = -7;
        EXPECT_EQ(c.readable, ReadCompressedSize(file.file(), &deflated.record, &size)) << c.recorded;
        EXPECT_EQ(c.readable ? (int32_t)c.recorded : -7, size) << c.recorded;
    }
    EntryRecord stored;
    memset(&stored, 0, sizeof stored);
    stored.reserved1 = ENTRY_CHECKSUM_TAG_CRC32;
    EXPECT_FALSE(EntryIsDeflated(&stored));
    EXPECT_TRUE(EntryHasChecksum(&stored));
}

} // namespace
