// Entry streaming on each CRC path: every byte handed on in pieces the buffer holds, and the verdict of the
// checksum the same whether the CRC is folded or zlib's; deflated and LZMA entries (filtered or not) decoded within
// their recorded size.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>
#include <functional>
#include <string>

#include "fixtures.h"
#include "src/portable/entry_stream.h"
#include "tools/entry_deflate.h"
#include "tools/entry_lzma.h"

namespace {

// A small buffer makes many pieces of small entries; pieces of 64 and 256 bytes are the foldings' smallest.
const size_t kBufferSize = 256;

typedef ReceivedPieces Received;
const EntryPieceReceiver Receive = ReceivePiece;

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

Outcome Stream(const ScratchFileStream &file, const EntryRecord &record, unsigned refusePiece = 0)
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
            ScratchFileStream file(bytes);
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
    ScratchFileStream file(bytes);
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

// A file holding a compressed entry of original (its stored bytes, as the entry's maker gives them) between some
// bytes before and after it, and its record.
struct DeflatedFile {
    std::string original;
    std::string stored;
    std::string file;
    EntryRecord record;
};

const size_t kBefore = 11;

DeflatedFile Compressed(const std::string &original, const std::string &stored, int32_t tag,
                        const std::string &after = "tail!")
{
    DeflatedFile compressed;
    compressed.original = original;
    compressed.stored = stored;
    compressed.file = std::string(kBefore, 'h') + compressed.stored + after;
    memset(&compressed.record, 0, sizeof compressed.record);
    compressed.record.dataOffset = (int32_t)kBefore;
    compressed.record.dataSize = (int32_t)compressed.stored.size();
    compressed.record.reserved0 = (int32_t)crc32(0L, (const Bytef *)original.data(), (uInt)original.size());
    compressed.record.reserved1 = tag;
    return compressed;
}

DeflatedFile Deflated(const std::string &original, const std::string &after = "tail!")
{
    return Compressed(original, DeflatedEntry(original), ENTRY_CHECKSUM_TAG_DEFLATED_CRC32, after);
}

DeflatedFile Lzma(const std::string &original, const std::string &after = "tail!", bool endMark = true)
{
    return Compressed(original, LzmaEntry(original, endMark), ENTRY_CHECKSUM_TAG_LZMA_CRC32, after);
}

DeflatedFile X86Filtered(const std::string &original, const std::string &after = "tail!", bool endMark = true)
{
    return Compressed(original, LzmaEntry(original, endMark, true), ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32, after);
}

void SetRecordedSize(DeflatedFile &deflated, uint32_t size)
{
    WriteLe32((unsigned char *)&deflated.file[kBefore + DEFLATED_SIZE_AT], (int32_t)size);
}

// Text and noise of sizes around the buffer's come back whole through the test's buffer, in pieces no larger than
// largestPiece, and through the smallest buffers that split; a buffer of one byte refuses to stream.
void ExpectEveryByteInPieces(DeflatedFile (*make)(const std::string &original, const std::string &after, bool),
                             size_t largestPiece)
{
    const size_t sizes[] = {1, 100, kBufferSize, 7 * kBufferSize + 3, 200000};
    for (size_t size : sizes) {
        for (bool compressible : {true, false}) {
            std::string original = compressible ? CompressibleBytes(size, 4) : PatternBytes(size, 4);
            DeflatedFile compressed = make(original, "tail!", true);
            ScratchFileStream file(compressed.file);
            std::string what = std::to_string(size) + (compressible ? " bytes of text" : " bytes of noise");
            Outcome outcome = Stream(file, compressed.record);
            EXPECT_EQ(EntryStreamed, outcome.result) << what;
            EXPECT_TRUE(outcome.received.bytes == compressed.original) << what;
            EXPECT_LE(outcome.received.largestPiece, largestPiece) << what;
            for (size_t bufferSize : {(size_t)2, (size_t)3, (size_t)17}) {
                std::vector<unsigned char> buffer(bufferSize);
                Received received;
                EXPECT_EQ(EntryStreamed, StreamEntry(file.file(), &compressed.record, buffer.data(), bufferSize,
                                                     Receive, &received))
                    << what << ", buffer of " << bufferSize;
                EXPECT_TRUE(received.bytes == compressed.original) << what << ", buffer of " << bufferSize;
            }
        }
    }
    DeflatedFile one = make("x", "tail!", true);
    ScratchFileStream file(one.file);
    unsigned char tiny[1];
    EXPECT_EQ(EntryNothingToStream, StreamEntry(file.file(), &one.record, tiny, sizeof tiny, Receive, nullptr));
}

// A compressed entry made some way, what streaming it must give (-1: one of the refusals of damage, whichever the
// decoder meets first) and the most bytes it may hand on.
struct StreamRefusal {
    const char *what;
    std::function<DeflatedFile()> make;
    int result;
    size_t mostReceived;
};

// Each case's verdict, and never more than its bound handed on, every byte of it the original's.
void ExpectRefusals(const std::vector<StreamRefusal> &cases)
{
    for (const StreamRefusal &c : cases) {
        DeflatedFile compressed = c.make();
        ScratchFileStream file(compressed.file);
        Outcome outcome = Stream(file, compressed.record);
        if (c.result == -1) {
            EXPECT_TRUE(outcome.result == EntryStreamDamaged || outcome.result == EntryChecksumMismatch ||
                        outcome.result == EntryWrongSize)
                << c.what << ": " << outcome.result;
        } else {
            EXPECT_EQ(c.result, outcome.result) << c.what;
        }
        EXPECT_LE(outcome.received.bytes.size(), c.mostReceived) << c.what;
        EXPECT_TRUE(compressed.original.compare(0, outcome.received.bytes.size(), outcome.received.bytes) == 0 ||
                    c.result == -1)
            << c.what << ": the pieces are not the decoded bytes";
        // Decoded whole into memory (as the installer's second decoder does), an LZMA entry meets the same verdict.
        uint32_t recorded =
            compressed.file.size() >= kBefore + LZMA_SIZE_AT + 4
                ? (uint32_t)ReadLe32((const unsigned char *)&compressed.file[kBefore + LZMA_SIZE_AT])
                : UINT32_MAX;
        if (EntryKindOf(&compressed.record)->coding == EntryCodingLzma && recorded < (64u << 20)) {
            std::string whole(recorded + 1, '\0');
            unsigned char buffer[kBufferSize];
            int decoded = DecodeLzmaEntry(file.file(), &compressed.record, buffer, sizeof buffer,
                                          (unsigned char *)&whole[0], whole.size());
            EXPECT_EQ(outcome.result, decoded) << c.what << ", decoded whole";
            if (decoded == EntryStreamed) {
                EXPECT_EQ(compressed.original, whole.substr(0, recorded)) << c.what;
            }
        }
    }
}

// A deflated entry is handed on inflated, in pieces of at most the buffer's size, whatever its size against the
// buffer's share for stored bytes; only a buffer too small to split refuses to stream it.
TEST(EntryStreamDeflated, InflatesEveryByteInPiecesTheBufferHolds)
{
    ExpectEveryByteInPieces([](const std::string &original, const std::string &after, bool) {
        return Deflated(original, after);
    }, kBufferSize);
}

// An entry's maker (Deflated or Lzma), where its stream starts, and its stored bytes alone.
struct StreamMethod {
    DeflatedFile (*make)(const std::string &original, const std::string &after, bool endMark);
    size_t streamAt;
    std::string (*stored)(const std::string &original);
};

DeflatedFile MakeDeflated(const std::string &original, const std::string &after, bool)
{
    return Deflated(original, after);
}

std::string StoredLzma(const std::string &original)
{
    return LzmaEntry(original);
}

std::string StoredX86Filtered(const std::string &original)
{
    return LzmaEntry(original, true, true);
}

const StreamMethod kDeflate = {MakeDeflated, DEFLATED_STREAM_AT, DeflatedEntry};
const StreamMethod kLzma = {Lzma, LZMA_STREAM_AT, StoredLzma};
const StreamMethod kX86Filtered = {X86Filtered, LZMA_STREAM_AT, StoredX86Filtered};

// What every compressed entry of text is refused for, whatever its method, and what it may hand on meanwhile: a
// changed byte, a CRC that differs, each wrong recorded size, a stream cut, followed by a byte or by a second
// stream, no stream at all, one of another method, and an entry that reaches past the file's end.
std::vector<StreamRefusal> FaultsOfEveryMethod(const StreamMethod &method, const std::string &text)
{
    auto changed = [&method, &text](void (*change)(DeflatedFile &d, const StreamMethod &m)) {
        return [&method, &text, change] {
            DeflatedFile d = method.make(text, "tail!", true);
            change(d, method);
            return d;
        };
    };
    auto recording = [&method, &text](uint32_t size) {
        return [&method, &text, size] {
            DeflatedFile d = method.make(text, "tail!", true);
            SetRecordedSize(d, size);
            return d;
        };
    };
    return {
        {"intact", [&method, &text] { return method.make(text, "tail!", true); }, EntryStreamed, text.size()},
        {"a byte of the stream changed",
         changed([](DeflatedFile &d, const StreamMethod &m) {
             d.file[kBefore + m.streamAt + (d.stored.size() - m.streamAt) / 2] ^= 0x10;
         }),
         -1, text.size()},
        {"the CRC one bit off", changed([](DeflatedFile &d, const StreamMethod &) { d.record.reserved0 ^= 1; }),
         EntryChecksumMismatch, text.size()},
        {"recorded one byte short", recording((uint32_t)text.size() - 1), EntryWrongSize, text.size() - 1},
        {"recorded one byte long", recording((uint32_t)text.size() + 1), EntryWrongSize, text.size()},
        {"recorded size 0", recording(0), EntryWrongSize, 0},
        {"recorded size 2 GiB", recording(0x80000000u), EntryWrongSize, 0},
        {"recorded size 4 GiB less one", recording(0xFFFFFFFFu), EntryWrongSize, 0},
        {"the stream cut by one byte", changed([](DeflatedFile &d, const StreamMethod &) { d.record.dataSize -= 1; }),
         EntryStreamDamaged, text.size()},
        {"a byte after the end of the stream",
         changed([](DeflatedFile &d, const StreamMethod &) { d.record.dataSize += 1; }), EntryStreamDamaged, text.size()},
        {"a second stream after the first",
         [&method, &text] {
             DeflatedFile d = method.make(text, method.stored(text).substr(method.streamAt), true);
             d.record.dataSize = (int32_t)(d.file.size() - kBefore);
             return d;
         },
         EntryStreamDamaged, text.size()},
        {"no stream after the prefix",
         changed([](DeflatedFile &d, const StreamMethod &m) { d.record.dataSize = (int32_t)m.streamAt; }),
         EntryStreamDamaged, 0},
        {"not this method's stream at all",
         changed([](DeflatedFile &d, const StreamMethod &m) {
             std::fill(d.file.begin() + kBefore + m.streamAt, d.file.begin() + kBefore + d.stored.size(), '\xFF');
         }),
         EntryStreamDamaged, 0},
        {"the entry reaching past the file's end",
         [&method, &text] {
             DeflatedFile d = method.make(text, "", true);
             d.record.dataSize += 1;
             return d;
         },
         EntryUnreadable, text.size()},
    };
}

// Every way a deflated entry can differ from what it records is refused, and never more than the recorded size is
// handed on: a stream that would go on inflating is stopped at that size.
TEST(EntryStreamDeflated, RefusesEveryStreamThatDoesNotGiveWhatItRecords)
{
    const std::string text = CompressibleBytes(5000, 8);
    std::vector<StreamRefusal> cases = FaultsOfEveryMethod(kDeflate, text);
    cases.push_back({"a bomb: 16 MiB of zeros recording 1000 bytes",
                     [] {
                         DeflatedFile d = Deflated(std::string(16u << 20, '\0'));
                         SetRecordedSize(d, 1000);
                         return d;
                     },
                     EntryWrongSize, 1000});
    ExpectRefusals(cases);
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
        ScratchFileStream file(deflated.file);
        int32_t size = -7;
        EXPECT_EQ(c.readable, ReadCompressedSize(file.file(), &deflated.record, &size)) << c.recorded;
        EXPECT_EQ(c.readable ? (int32_t)c.recorded : -7, size) << c.recorded;
    }
    EntryRecord stored;
    memset(&stored, 0, sizeof stored);
    stored.reserved1 = ENTRY_CHECKSUM_TAG_CRC32;
    EXPECT_FALSE(EntryKindOf(&stored)->coding == EntryCodingDeflate);
    EXPECT_TRUE(EntryKindOf(&stored)->checksummed);
}

// An LZMA entry of bytes encoded with the given dictionary (the builder takes one as large as the file).
std::string LzmaWithDictionary(const std::string &bytes, uint32_t dictionary)
{
    CLzmaEncProps settings;
    LzmaSettingsFor((int64_t)bytes.size(), &settings);
    settings.dictSize = dictionary;
    std::string stored(LZMA_PREFIX_SIZE + bytes.size() + bytes.size() / 16 + 64, '\0');
    WriteLe32((unsigned char *)&stored[LZMA_SIZE_AT], (int32_t)bytes.size());
    SizeT propertiesSize = LZMA_PROPERTIES_SIZE;
    SizeT streamSize = stored.size() - LZMA_STREAM_AT;
    SRes result = LzmaEncode((Byte *)&stored[LZMA_STREAM_AT], &streamSize, (const Byte *)bytes.data(), bytes.size(),
                             &settings, (Byte *)&stored[LZMA_PROPERTIES_AT], &propertiesSize, 1, NULL,
                             &lzmaEncoderAllocator, &lzmaEncoderAllocator);
    EXPECT_EQ(SZ_OK, result);
    EXPECT_EQ(dictionary, (uint32_t)ReadLe32((const unsigned char *)&stored[LZMA_DICTIONARY_AT]));
    stored.resize(LZMA_STREAM_AT + streamSize);
    return stored;
}

// An LZMA entry is handed on decoded, in pieces no larger than the buffer's share for output, whatever its size
// against the buffer's share for stored bytes and against its dictionary.
TEST(EntryStreamLzma, DecodesEveryByteInPiecesTheBufferHolds)
{
    ExpectEveryByteInPieces(Lzma, kBufferSize - kBufferSize / 8);
    // A dictionary smaller than the entry is a ring that the output goes round many times.
    std::string text = CompressibleBytes(600000, 6);
    DeflatedFile ring = Compressed(text, LzmaWithDictionary(text, 64u << 10), ENTRY_CHECKSUM_TAG_LZMA_CRC32);
    ScratchFileStream ringFile(ring.file);
    Outcome round = Stream(ringFile, ring.record);
    EXPECT_EQ(EntryStreamed, round.result);
    EXPECT_TRUE(round.received.bytes == text);
}

// Text whose second half repeats its first from far back: its stream reaches back 300 KiB.
std::string FarRepeat()
{
    std::string first = PatternBytes(64u << 10, 41);
    return first + PatternBytes(300u << 10, 42) + first;
}

void SetLzmaField(DeflatedFile &lzma, size_t at, uint32_t value)
{
    WriteLe32((unsigned char *)&lzma.file[kBefore + at], (int32_t)value);
}

// Every way an LZMA entry can differ from what it records, or name settings the installer does not decode, is
// refused, and never more than the recorded size is handed on.
TEST(EntryStreamLzma, RefusesEveryStreamThatDoesNotGiveWhatItRecords)
{
    const std::string text = CompressibleBytes(5000, 8);
    auto naming = [&text](uint32_t dictionary, int properties) {
        return [&text, dictionary, properties] {
            DeflatedFile d = Lzma(text);
            SetLzmaField(d, LZMA_DICTIONARY_AT, dictionary);
            if (properties >= 0) d.file[kBefore + LZMA_PROPERTIES_AT] = (char)properties;
            return d;
        };
    };
    std::vector<StreamRefusal> cases = FaultsOfEveryMethod(kLzma, text);
    const StreamRefusal lzmaOnly[] = {
        {"a bomb: 4 MiB of zeros recording 1000 bytes",
         [] {
             DeflatedFile d = Lzma(std::string(4u << 20, '\0'));
             SetLzmaField(d, LZMA_SIZE_AT, 1000);
             return d;
         },
         EntryWrongSize, 1000},
        {"a lying dictionary: 64 KiB named, 300 KiB reached back",
         [] {
             DeflatedFile d = Lzma(FarRepeat());
             SetLzmaField(d, LZMA_DICTIONARY_AT, 64u << 10);
             return d;
         },
         EntryStreamDamaged, FarRepeat().size()},
        {"a dictionary one step above 16 MiB", naming(LZMA_MAX_DICTIONARY_SIZE + LZMA_DICTIONARY_STEP, -1),
         EntryPropertiesRefused, 0},
        {"a dictionary of 4 GiB less one", naming(0xFFFFFFFFu, -1), EntryPropertiesRefused, 0},
        {"a dictionary below 4 KiB", naming(LZMA_MIN_DICTIONARY_SIZE - LZMA_DICTIONARY_STEP, -1),
         EntryPropertiesRefused, 0},
        {"a dictionary that is no multiple of 16", naming((64u << 10) + 1, -1), EntryPropertiesRefused, 0},
        {"lc 4 and lp 1", naming(64u << 10, (0 * 5 + 1) * 9 + 4), EntryPropertiesRefused, 0},
        {"properties byte 225", naming(64u << 10, LZMA_MAX_PROPERTIES_BYTE + 1), EntryPropertiesRefused, 0},
        {"the largest dictionary, lc 4, lp 0, pb 4", naming(LZMA_MAX_DICTIONARY_SIZE, (4 * 5 + 0) * 9 + 4), -1,
         text.size()},
        {"no end mark", [&text] { return Lzma(text, "tail!", false); }, EntryStreamDamaged, text.size()},
    };
    cases.insert(cases.end(), std::begin(lzmaOnly), std::end(lzmaOnly));
    ExpectRefusals(cases);
}

// A filtered LZMA entry is handed on with the filter undone: through every buffer from the smallest that streams it up
// to a few instructions more, its pieces end at every place near a call or jump and near the file's end (whose last
// bytes the filter leaves alone), for files shorter than an instruction too. Its tag is what undoes the filter: the
// same entry tagged as unfiltered gives the filtered bytes, whose CRC-32 is not the file's.
TEST(EntryStreamX86Filtered, RestoresEveryByteWhereverThePiecesEnd)
{
    const size_t sizes[] = {1, 4, 5, 6, 9, 100, kBufferSize, 7 * kBufferSize + 3, 200000};
    for (size_t size : sizes) {
        for (bool code : {true, false}) {
            std::string original = code ? BranchBytes(size, 5) : CompressibleBytes(size, 5);
            std::string what = std::to_string(size) + (code ? " bytes of code" : " bytes of text");
            uint64_t conversions = 0;
            LzmaEntry(original, true, true, &conversions);
            if (code && size >= 100) {
                EXPECT_GT(conversions, 0u) << what;
            }
            DeflatedFile filtered = X86Filtered(original);
            ScratchFileStream file(filtered.file);
            Outcome outcome = Stream(file, filtered.record);
            EXPECT_EQ(EntryStreamed, outcome.result) << what;
            EXPECT_TRUE(outcome.received.bytes == original) << what;
            EXPECT_LE(outcome.received.largestPiece, kBufferSize - kBufferSize / 8) << what;
            for (size_t bufferSize = SMALLEST_FILTERED_BUFFER; bufferSize < SMALLEST_FILTERED_BUFFER + 24 &&
                                                                size < 200000;
                 bufferSize++) {
                std::vector<unsigned char> buffer(bufferSize);
                Received received;
                EXPECT_EQ(EntryStreamed, StreamEntry(file.file(), &filtered.record, buffer.data(), bufferSize,
                                                     Receive, &received))
                    << what << ", buffer of " << bufferSize;
                EXPECT_TRUE(received.bytes == original) << what << ", buffer of " << bufferSize;
            }
            if (conversions == 0) continue;
            filtered.record.reserved1 = ENTRY_CHECKSUM_TAG_LZMA_CRC32;
            EXPECT_EQ(EntryChecksumMismatch, Stream(file, filtered.record).result) << what;
        }
    }
    DeflatedFile one = X86Filtered(BranchBytes(20, 1));
    ScratchFileStream file(one.file);
    unsigned char tooSmall[SMALLEST_FILTERED_BUFFER - 1];
    EXPECT_EQ(EntryNothingToStream, StreamEntry(file.file(), &one.record, tooSmall, sizeof tooSmall, Receive, nullptr));
}

// A filtered LZMA entry is refused for everything an LZMA entry is, and never hands on more than it records.
TEST(EntryStreamX86Filtered, RefusesEveryStreamThatDoesNotGiveWhatItRecords)
{
    const std::string code = BranchBytes(5000, 8);
    std::vector<StreamRefusal> cases = FaultsOfEveryMethod(kX86Filtered, code);
    cases.push_back({"a bomb: 4 MiB of zeros recording 1000 bytes",
                     [] {
                         DeflatedFile d = X86Filtered(std::string(4u << 20, '\0'));
                         SetLzmaField(d, LZMA_SIZE_AT, 1000);
                         return d;
                     },
                     EntryWrongSize, 1000});
    cases.push_back({"a lying dictionary: 64 KiB named, 300 KiB reached back",
                     [] {
                         DeflatedFile d = X86Filtered(FarRepeat());
                         SetLzmaField(d, LZMA_DICTIONARY_AT, 64u << 10);
                         return d;
                     },
                     EntryStreamDamaged, FarRepeat().size()});
    cases.push_back({"a dictionary one step above 16 MiB",
                     [&code] {
                         DeflatedFile d = X86Filtered(code);
                         SetLzmaField(d, LZMA_DICTIONARY_AT, LZMA_MAX_DICTIONARY_SIZE + LZMA_DICTIONARY_STEP);
                         return d;
                     },
                     EntryPropertiesRefused, 0});
    cases.push_back({"no end mark", [&code] { return X86Filtered(code, "tail!", false); }, EntryStreamDamaged,
                     code.size()});
    ExpectRefusals(cases);
}

// --list reads an LZMA entry's recorded size as a deflated one's.
TEST(EntryStreamLzma, RecordedSizeIsReadWithinItsBounds)
{
    for (uint32_t recorded : {1u, 5000u, 0x7FFFFFFFu, 0u, 0x80000000u}) {
        DeflatedFile lzma = Lzma("abc");
        SetLzmaField(lzma, LZMA_SIZE_AT, recorded);
        ScratchFileStream file(lzma.file);
        int32_t size = -7;
        int readable = recorded >= 1 && recorded <= 0x7FFFFFFFu;
        EXPECT_EQ(readable, ReadCompressedSize(file.file(), &lzma.record, &size)) << recorded;
        EXPECT_EQ(readable ? (int32_t)recorded : -7, size) << recorded;
    }
    EntryRecord record;
    memset(&record, 0, sizeof record);
    record.reserved1 = ENTRY_CHECKSUM_TAG_LZMA_CRC32;
    EXPECT_TRUE(EntryKindOf(&record)->coding == EntryCodingLzma && EntryIsCompressed(&record) &&
                EntryKindOf(&record)->checksummed);
    EXPECT_FALSE(EntryKindOf(&record)->coding == EntryCodingDeflate);
}

} // namespace
