// Streaming beside a CRC worker: the same pieces and verdicts as streaming alone, and a worker that a failed or
// refused entry leaves ready for the next one.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>
#include <zlib.h>
#include <string>

#include "fixtures.h"
#include "src/package/crc_thread.h"
#include "src/package/entry_stream.h"

namespace {

// A small buffer makes many pieces of small entries: its halves are 32 bytes.
const size_t kBufferSize = 64;
const size_t kHalf = kBufferSize / 2;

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

Outcome Stream(const StreamFile &file, const EntryRecord &record, CrcWorker *worker, unsigned refusePiece = 0)
{
    unsigned char buffer[kBufferSize];
    Outcome outcome;
    outcome.received.refusePiece = refusePiece;
    outcome.result = StreamEntry(file.file(), &record, buffer, sizeof buffer, Receive, &outcome.received, worker);
    return outcome;
}

class CrcWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        thread = StartCrcThread();
        worker = CrcThreadWorker(thread);
    }
    static void TearDownTestSuite()
    {
        StopCrcThread(thread);
        thread = nullptr;
        worker = nullptr;
    }
    static CrcThread *thread;
    static CrcWorker *worker;
};
CrcThread *CrcWorkerTest::thread = nullptr;
CrcWorker *CrcWorkerTest::worker = nullptr;

// One processor for the program, and it has none: a worker would only take turns with the copy.
TEST(CrcThread, StartsOnlyWhereTheProgramHasASecondProcessor)
{
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    if ((processMask & (processMask - 1)) == 0) GTEST_SKIP() << "one processor: the copy takes the CRC itself";
    CrcThread *started = StartCrcThread();
    EXPECT_NE(nullptr, started);
    StopCrcThread(started);

    DWORD_PTR lowest = processMask & (~processMask + 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
    CrcThread *alone = StartCrcThread();
    EXPECT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), processMask));
    EXPECT_EQ(nullptr, alone);
    EXPECT_EQ(nullptr, CrcThreadWorker(alone));
    StopCrcThread(alone);
}

// Every size around the halves' boundaries, intact and damaged at either end or in the stored CRC; after each,
// an intact entry shows that the worker carries nothing over from the one before.
TEST_F(CrcWorkerTest, SamePiecesAndVerdictsAsStreamingAlone)
{
    if (worker == nullptr) GTEST_SKIP() << "no worker on this machine";
    const size_t sizes[] = {1, kHalf - 1, kHalf, kHalf + 1, 2 * kHalf, 2 * kHalf + 1, 3 * kHalf, 1000};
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
            EntryRecord record = Checked(original, kOffset, size, damage.crcChange);
            std::string what = std::to_string(size) + " bytes, " + damage.what;

            Outcome alone = Stream(file, record, nullptr);
            Outcome beside = Stream(file, record, worker);
            EXPECT_EQ(damage.result, alone.result) << what;
            EXPECT_EQ(damage.result, beside.result) << what;
            EXPECT_EQ(bytes.substr(kOffset, size), beside.received.bytes) << what;
            EXPECT_LE(beside.received.largestPiece, size > kHalf ? kHalf : kBufferSize) << what;

            EntryRecord intact = Checked(bytes, kOffset, size);
            EXPECT_EQ(EntryStreamed, Stream(file, intact, worker).result) << what << ", then intact";
        }
    }
}

// A piece refused by the receiver or a file that ends inside the entry stops the stream at once, whichever
// piece the worker is summing; the worker is then free for the next entry.
TEST_F(CrcWorkerTest, StopsOnARefusedPieceOrAShortFileAndIsReadyAgain)
{
    if (worker == nullptr) GTEST_SKIP() << "no worker on this machine";
    std::string bytes = PatternBytes(10 * kHalf, 9);
    StreamFile file(bytes);
    for (unsigned refuse : {1u, 2u, 3u, 6u}) {
        Outcome refused = Stream(file, Checked(bytes, 0, 6 * kHalf), worker, refuse);
        EXPECT_EQ(EntryNotTakenOn, refused.result) << "piece " << refuse;
        EXPECT_EQ(refuse, refused.received.pieces) << "piece " << refuse;
        EXPECT_EQ(EntryStreamed, Stream(file, Checked(bytes, kHalf, 6 * kHalf), worker).result)
            << "after refusing piece " << refuse;
    }
    for (size_t start : {bytes.size() - 1, bytes.size() - kHalf, bytes.size() - 3 * kHalf - 1}) {
        EntryRecord beyond = Checked(bytes, start, bytes.size() - start);
        beyond.dataSize += 1;
        Outcome cut = Stream(file, beyond, worker);
        EXPECT_EQ(EntryUnreadable, cut.result) << "from " << start;
        EXPECT_EQ(bytes.substr(start, (bytes.size() - start) / kHalf * kHalf), cut.received.bytes) << "from " << start;
        EXPECT_EQ(EntryStreamed, Stream(file, Checked(bytes, 0, 4 * kHalf + 3), worker).result)
            << "after the file ended from " << start;
    }
}

// Entries in quick succession, and after pauses long enough for the worker to fall asleep, all come out
// right: no hand-over is lost while the worker goes to sleep or wakes up.
TEST_F(CrcWorkerTest, KeepsUpWithEntriesInQuickSuccessionAndAfterPauses)
{
    if (worker == nullptr) GTEST_SKIP() << "no worker on this machine";
    std::string bytes = PatternBytes(40 * kHalf, 11);
    StreamFile file(bytes);
    for (unsigned entry = 0; entry < 600; entry++) {
        size_t offset = entry % 97;
        size_t size = kHalf + 1 + (entry * 37) % (30 * kHalf);
        // Now and then a wrong CRC, so a mismatch is also told apart in a run.
        bool wrong = entry % 13 == 0;
        int result = Stream(file, Checked(bytes, offset, size, wrong ? 0x100u : 0u), worker).result;
        ASSERT_EQ(wrong ? EntryChecksumMismatch : EntryStreamed, result) << "entry " << entry;
        // Every pause spans at least twice the time the worker looks for work before it sleeps.
        if (entry % 50 == 49) Sleep(5 + entry % 3);
    }
}

TEST(CrcThread, StopsWhetherUsedOrNot)
{
    StopCrcThread(nullptr);
    StopCrcThread(StartCrcThread());
    CrcThread *thread = StartCrcThread();
    if (thread == nullptr) GTEST_SKIP() << "no worker on this machine";
    std::string bytes = PatternBytes(5 * kHalf, 2);
    {
        StreamFile file(bytes);
        EXPECT_EQ(EntryStreamed, Stream(file, Checked(bytes, 0, bytes.size()), CrcThreadWorker(thread)).result);
    }
    Sleep(5); // asleep when told to stop
    StopCrcThread(thread);
}

} // namespace
