// Decoding LZMA entries and chains ahead on a second thread: every entry comes out whole and checked, in record order,
// whichever decoder took it; what does not fit in memory or does not decode is left to the run, which meets it as it
// would alone, and the memory held is counted exactly, the run's ring for the chains it streams among it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>
#include <string>
#include <vector>
#include "fixtures.h"
#include "lzma_chains.h"
#include "src/portable/categories.h"
#include "src/portable/entry_stream.h"
#include "src/portable/lzma_chain.h"
#include "src/win32/code_page_traits.h"
#include "src/win32/decode_ahead.h"
#include "src/win32/extract.h"
#include "src/win32/install_run.h"
#include "src/win32/loaded_package.h"
#include "tests/support/package_image.h"
#include "tools/entry_lzma_chain.h"

namespace {

// Sizes that straddle the memory the decoders share (twice the 16 MiB dictionary that the largest names): most fit
// several at a time, the largest only beside small ones.
const std::vector<FixtureFile> &MixedLzmaFiles()
{
    static std::vector<FixtureFile> files;
    const size_t sizes[] = {1, 70000, 1u << 20, 5000, 12u << 20, 200000, (16u << 20) + 3, 300000, 12345, 2u << 20};
    unsigned seed = 1;
    for (size_t size : sizes) {
        if (files.size() == sizeof sizes / sizeof sizes[0]) break;
        std::string name = "f" + std::to_string(seed) + ".dll";
        // Small files of noise or text; large ones of one byte each (a byte of their own, so that one entry's bytes
        // handed over for another's would show), which the encoder is quick on.
        std::string bytes = size >= (1u << 20) ? std::string(size, (char)('A' + seed))
                            : seed % 3 == 0    ? PatternBytes(size, seed)
                                               : CompressibleBytes(size, seed);
        files.push_back({CategoryPlugins, name, bytes});
        seed++;
    }
    return files;
}

// The package of those files, LZMA encoded once for every case here.
const std::string &MixedLzmaImage()
{
    static const std::string image = BuildPackageImage(StubImage(), "T", "1", MixedLzmaFiles(), nullptr, WithLzmaEntries);
    return image;
}

std::vector<RecordVerdict> VerdictsOfCatalogue()
{
    std::vector<RecordVerdict> verdicts((size_t)entryRecordCount);
    EXPECT_TRUE(JudgeRecords(packageHeader.fileCount, entryRecords, entryRecordCount, SystemCodePageTraits(),
                             verdicts.data()));
    return verdicts;
}

int AppendPiece(void *context, const unsigned char *piece, size_t size)
{
    ((std::string *)context)->append((const char *)piece, size);
    return 1;
}

// An entry whose CRC-32 is wrong, decoded whole before that shows, then entries so large that two fit in the memory
// the decoders share only beside nothing else.
const std::vector<FixtureFile> &FailedThenLargeFiles()
{
    static std::vector<FixtureFile> files;
    if (!files.empty()) return files;
    files.push_back({CategoryPlugins, "wrong.dll", std::string(2u << 20, 'W')});
    for (char fill : {'A', 'B', 'C'})
        files.push_back({CategoryPlugins, std::string(1, fill) + ".dll", std::string(15u << 20, fill)});
    return files;
}

std::string FailedThenLargeImage()
{
    std::string image = BuildPackageImage(StubImage(), "T", "1", FailedThenLargeFiles(), nullptr, WithLzmaEntries);
    size_t crc = ReservedFieldOffset(image, 0, 0);
    image[crc] = (char)(image[crc] ^ 0x55);
    return image;
}

struct Outcomes {
    std::vector<ExtractOutcome> byIndex;
};

void KeepOutcome(void *context, int32_t index, const RecordVerdict *, ExtractOutcome outcome, const char *, DWORD)
{
    std::vector<ExtractOutcome> *byIndex = &((Outcomes *)context)->byIndex;
    if ((size_t)index >= byIndex->size()) byIndex->resize((size_t)index + 1, ExtractNotWritten);
    (*byIndex)[(size_t)index] = outcome;
}

}  // namespace

// Asked entry by entry as the run asks, the decoders hand over every entry that fits, byte for byte; one that does
// not fit is left to the run.
TEST(DecodeAhead, HandsOverEveryEntryThatFitsWholeAndInOrder)
{
    ScratchFolder package;
    const std::vector<FixtureFile> &files = MixedLzmaFiles();
    ASSERT_EQ(1, LoadImageAsCatalogue(package, MixedLzmaImage()));
    std::vector<RecordVerdict> verdicts = VerdictsOfCatalogue();
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    DecodeAhead *ahead = StartDecodeAhead(verdicts.data(), entryRecordCount);
    if (system.dwNumberOfProcessors < 2) {
        EXPECT_EQ(nullptr, ahead) << "one processor: no second decoder";
        return;
    }
    ASSERT_NE(nullptr, ahead);
    FILE *source = OpenPackageSource();
    ASSERT_NE(nullptr, source);
    for (int32_t i = 0; i < entryRecordCount; i++) {
        const unsigned char *bytes = nullptr;
        size_t size = 0;
        int inMemory = BeginEntry(ahead, i, source, nullptr, &bytes, &size);
        const std::string &expected = files[(size_t)i].data;
        bool fits = expected.size() + 1 <= DecodeAheadMemory(ahead);
        if (!fits) {
            EXPECT_EQ(0, inMemory) << files[(size_t)i].name << " is too large to be held";
        }
        // Either decoder may have taken it, or neither yet: then the run streams it, from where it stands.
        std::string got;
        if (inMemory) {
            got.assign((const char *)bytes, size);
        } else {
            std::vector<unsigned char> buffer(1u << 20);
            EXPECT_EQ(EntryStreamed, StreamEntry(source, &entryRecords[i], buffer.data(), buffer.size(), AppendPiece,
                                                 &got));
        }
        EXPECT_EQ(expected, got) << files[(size_t)i].name << (inMemory ? " from memory" : " streamed");
        EndEntry(ahead, i);
    }
    fclose(source);
    StopDecodeAhead(ahead);
}

// An entry that fails after the worker decoded it is streamed by the run next: the memory it held while decoded is
// its window then, and the entries taken meanwhile never push what the decoders hold past the bound. The run is
// asked for the failed entry only once the worker took all it could.
TEST(DecodeAhead, MemoryBoundHoldsAfterAFailedEntry)
{
    ScratchFolder package;
    const std::vector<FixtureFile> &files = FailedThenLargeFiles();
    ASSERT_EQ(1, LoadImageAsCatalogue(package, FailedThenLargeImage()));
    std::vector<RecordVerdict> verdicts = VerdictsOfCatalogue();
    DecodeAhead *ahead = StartDecodeAhead(verdicts.data(), entryRecordCount);
    if (ahead == nullptr) GTEST_SKIP() << "one processor: no second decoder";
    while (!DecodeAheadWorkerIdle(ahead)) Sleep(1);
    FILE *source = OpenPackageSource();
    ASSERT_NE(nullptr, source);
    std::vector<unsigned char> buffer(1u << 20);
    for (int32_t i = 0; i < entryRecordCount; i++) {
        const unsigned char *bytes = nullptr;
        size_t size = 0;
        std::string got;
        int inMemory = BeginEntry(ahead, i, source, nullptr, &bytes, &size);
        int streamed = inMemory ? EntryStreamed
                                : StreamEntry(source, &entryRecords[i], buffer.data(), buffer.size(), AppendPiece, &got);
        if (inMemory) got.assign((const char *)bytes, size);
        if (i == 0) {
            EXPECT_EQ(0, inMemory) << "the failed entry is left to the run";
            EXPECT_NE(EntryStreamed, streamed) << "the run meets the wrong CRC-32";
        } else {
            EXPECT_EQ(EntryStreamed, streamed) << files[(size_t)i].name;
            EXPECT_TRUE(got == files[(size_t)i].data) << files[(size_t)i].name;
        }
        EndEntry(ahead, i);
        EXPECT_LE(DecodeAheadMostHeld(ahead), DecodeAheadMemory(ahead)) << "after entry " << i;
    }
    EXPECT_GT(DecodeAheadMostHeld(ahead), (size_t)(15u << 20)) << "a large entry was decoded ahead";
    fclose(source);
    StopDecodeAhead(ahead);
}

// The whole run with the second decoder: every file installed, over older ones, in one verdict.
TEST(DecodeAhead, RunInstallsEveryLzmaEntryByteForByte)
{
    ScratchFolder package, destination;
    const std::vector<FixtureFile> &files = MixedLzmaFiles();
    ASSERT_EQ(1, LoadImageAsCatalogue(package, MixedLzmaImage()));
    ASSERT_TRUE(CreateDirectoryA((destination / "Plugins").c_str(), NULL));
    ASSERT_EQ(1, WriteWholeFile(destination / "Plugins\\f2.dll", "an older plug-in"));
    EXPECT_EQ(InstallSucceeded, RunInstall(destination.path().c_str(), nullptr, nullptr, nullptr));
    for (const FixtureFile &file : files) EXPECT_TRUE(HoldsBytes(destination / ("Plugins\\" + file.name), file.data));
}

// Damaged entries among those decoded ahead, one in each place the decoders meet them (early, beside the largest
// that fits, the last): each is refused as the run alone refuses it, its old file stays, every other entry installs.
TEST(DecodeAhead, DamagedEntriesEndAsTheyWouldWithoutIt)
{
    for (int damagedAt : {1, 4, 9}) {
        ScratchFolder package, destination;
        const std::vector<FixtureFile> &files = MixedLzmaFiles();
        std::string image = MixedLzmaImage();
        image[EntryDataPosition(image, damagedAt) + LZMA_STREAM_AT + 40] ^= 0x55;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, image));
        ASSERT_TRUE(CreateDirectoryA((destination / "Plugins").c_str(), NULL));
        const std::string old = "the file before";
        ASSERT_EQ(1, WriteWholeFile(destination / ("Plugins\\" + files[(size_t)damagedAt].name), old));
        Outcomes outcomes;
        EXPECT_EQ(InstallSetupDamaged, RunInstall(destination.path().c_str(), KeepOutcome, &outcomes, nullptr)) << damagedAt;
        ASSERT_EQ(files.size(), outcomes.byIndex.size());
        for (size_t i = 0; i < files.size(); i++) {
            std::string path = destination / ("Plugins\\" + files[i].name);
            if ((int)i == damagedAt) {
                EXPECT_EQ(ExtractDamaged, outcomes.byIndex[i]) << damagedAt;
                EXPECT_TRUE(HoldsBytes(path, old)) << damagedAt;
            } else {
                EXPECT_EQ(ExtractWritten, outcomes.byIndex[i]) << damagedAt << " " << i;
                EXPECT_TRUE(HoldsBytes(path, files[i].data)) << damagedAt << " " << i;
            }
        }
    }
}

namespace {

// What the run gets for record i: its bytes from memory, or streamed as the run streams them, an entry of a chain
// through the run's state of its chains.
struct Taken {
    int inMemory;
    int result;
    std::string bytes;
};

Taken TakeRecord(DecodeAhead *ahead, int32_t index, FILE *source, LzmaChain *chain)
{
    Taken taken = {0, EntryStreamed, std::string()};
    const unsigned char *bytes = nullptr;
    size_t size = 0;
    taken.inMemory = BeginEntry(ahead, index, source, nullptr, &bytes, &size);
    if (taken.inMemory) {
        taken.bytes.assign((const char *)bytes, size);
    } else {
        std::vector<unsigned char> buffer(1u << 20);
        taken.result = StreamEntryOfRecords(source, entryRecords, entryRecordCount, index, chain, buffer.data(),
                                            buffer.size(), AppendPiece, &taken.bytes);
    }
    EndEntry(ahead, index);
    return taken;
}

void WaitUntilWorkerIdle(DecodeAhead *ahead)
{
    while (!DecodeAheadWorkerIdle(ahead)) Sleep(1);
}

size_t TotalOf(const std::vector<FixtureFile> &files, size_t first, size_t count)
{
    size_t total = 0;
    for (size_t i = first; i < first + count; i++) total += files[i].data.size();
    return total;
}

// Two chains with a stored file between them: text and noise (stored chunks among LZMA ones), then code through the
// x86 filter, its last file cut inside an instruction.
const std::vector<FixtureFile> &TwoChainFiles()
{
    static const std::vector<FixtureFile> files = {
        {CategoryPlugins, "a0.dll", CompressibleBytes(400000, 1)},
        {CategoryPlugins, "a1.dll", PatternBytes(200000, 2)},
        {CategoryPlugins, "a2.dll", CompressibleBytes(300000, 3)},
        {CategoryPlugins, "readme.txt", CompressibleBytes(5000, 4)},
        {CategoryPlugins, "b0.dll", BranchBytes(300000, 5)},
        {CategoryPlugins, "b1.dll", BranchBytes(250000, 6)},
        {CategoryPlugins, "b2.dll", BranchBytes(123457, 7)},
    };
    return files;
}

const std::string &TwoChainImage()
{
    static const std::string image =
        BuiltChainsImage(StubImage(), TwoChainFiles(), {{0, 3, false}, {4, 3, true}});
    return image;
}

}  // namespace

// Held until the worker has taken all it could, the run finds both chains decoded side by side in memory, the
// filtered one's filter undone, a refused entry of a chain among them (decoded, so the chain goes on); the stored
// file is the run's. The worker held the two chains' bytes and nothing more, within twice the larger dictionary.
TEST(DecodeAhead, ChainsComeFromMemoryByteForByteTheirFilterUndone)
{
    ScratchFolder package;
    const std::vector<FixtureFile> &files = TwoChainFiles();
    ASSERT_FALSE(TwoChainImage().empty());
    ASSERT_EQ(1, LoadImageAsCatalogue(package, TwoChainImage()));
    uint64_t conversions = 0;
    ASSERT_NE(files[4].data, X86FilteredBytes(files[4].data, &conversions)) << "the filter rewrites the code";
    std::vector<RecordVerdict> verdicts = VerdictsOfCatalogue();
    verdicts[1].fate = RecordRefused;
    DecodeAhead *ahead = StartDecodeAhead(verdicts.data(), entryRecordCount);
    if (ahead == nullptr) GTEST_SKIP() << "one processor: no second decoder";
    WaitUntilWorkerIdle(ahead);
    const size_t chainA = TotalOf(files, 0, 3), chainB = TotalOf(files, 4, 3);
    EXPECT_EQ(chainA + chainB, DecodeAheadMostHeld(ahead));
    EXPECT_EQ(DECODE_AHEAD_MEMORY_FOR(LzmaChainDictionarySize((int64_t)chainA)), DecodeAheadMemory(ahead));
    FILE *source = OpenPackageSource();
    ASSERT_NE(nullptr, source);
    LzmaChain *chain = NewLzmaChain();
    for (int32_t i = 0; i < entryRecordCount; i++) {
        Taken taken = TakeRecord(ahead, i, source, chain);
        EXPECT_EQ(i == 3 ? 0 : 1, taken.inMemory) << files[(size_t)i].name;
        EXPECT_EQ(EntryStreamed, taken.result) << files[(size_t)i].name;
        EXPECT_TRUE(taken.bytes == files[(size_t)i].data) << files[(size_t)i].name;
    }
    EXPECT_EQ(chainA + chainB, DecodeAheadMostHeld(ahead));
    FreeLzmaChain(chain);
    fclose(source);
    StopDecodeAhead(ahead);
}

// A chain damaged in its middle entry fails ahead and is left whole to the run, which streams it through its ring
// and meets the damage as it would alone; the ring stays counted once the chain is done, so the third chain waits
// until the second is written, and the most held is the first two chains, never the last two.
TEST(DecodeAhead, FailedChainIsStreamedByTheRunAndItsRingStaysCounted)
{
    const size_t large = 2u << 20;
    std::vector<FixtureFile> files = {
        {CategoryPlugins, "a0.dll", CompressibleBytes(300000, 1)},
        {CategoryPlugins, "a1.dll", CompressibleBytes(400000, 2)},
        {CategoryPlugins, "a2.dll", CompressibleBytes(300000, 3)},
        {CategoryPlugins, "b0.dll", std::string(large / 2, 'B')},
        {CategoryPlugins, "b1.dll", std::string(large / 2, 'b')},
        {CategoryPlugins, "c0.dll", std::string(large / 2, 'C')},
        {CategoryPlugins, "c1.dll", std::string(large / 2, 'c')},
    };
    std::string image = BuiltChainsImage(StubImage(), files, {{0, 3, false}, {3, 2, false}, {5, 2, false}});
    ASSERT_FALSE(image.empty());
    size_t at = EntryDataPosition(image, 1) + LZMA_PREFIX_SIZE + 100;
    image[at] = (char)(image[at] ^ 0x40);
    ScratchFolder package;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, image));
    std::vector<RecordVerdict> verdicts = VerdictsOfCatalogue();
    DecodeAhead *ahead = StartDecodeAhead(verdicts.data(), entryRecordCount);
    if (ahead == nullptr) GTEST_SKIP() << "one processor: no second decoder";
    const size_t chainA = TotalOf(files, 0, 3);
    ASSERT_EQ(DECODE_AHEAD_MEMORY_FOR(large), DecodeAheadMemory(ahead));
    WaitUntilWorkerIdle(ahead);
    EXPECT_EQ(chainA + large, DecodeAheadMostHeld(ahead)) << "the failed chain keeps its room; the third waits";
    FILE *source = OpenPackageSource();
    ASSERT_NE(nullptr, source);
    LzmaChain *chain = NewLzmaChain();
    Taken failed[3];
    for (int32_t i = 0; i < 3; i++) {
        failed[i] = TakeRecord(ahead, i, source, chain);
        EXPECT_EQ(0, failed[i].inMemory) << "entry " << i << " of the failed chain is the run's";
    }
    EXPECT_EQ(EntryStreamed, failed[0].result);
    EXPECT_TRUE(failed[0].bytes == files[0].data);
    EXPECT_TRUE(failed[1].result == EntryStreamDamaged || failed[1].result == EntryChecksumMismatch) << failed[1].result;
    EXPECT_EQ(EntryChainBroken, failed[2].result);
    WaitUntilWorkerIdle(ahead);
    for (int32_t i = 3; i < entryRecordCount; i++) {
        if (i == 5) WaitUntilWorkerIdle(ahead);
        Taken taken = TakeRecord(ahead, i, source, chain);
        EXPECT_EQ(1, taken.inMemory) << files[(size_t)i].name;
        EXPECT_TRUE(taken.bytes == files[(size_t)i].data) << files[(size_t)i].name;
    }
    EXPECT_EQ(chainA + large, DecodeAheadMostHeld(ahead)) << "the ring and the second chain, or the third alone";
    FreeLzmaChain(chain);
    fclose(source);
    StopDecodeAhead(ahead);
}

// Chains that liblzma coded with dictionaries smaller than themselves, the filtered one among them, wrap their
// dictionary and are never decoded into memory, however much is left: the run streams them through its ring, which
// is counted as large as the larger dictionary of theirs; the worker holds only the chain that fits in its dictionary.
// Without that chain, the bound is twice the larger of the small dictionaries, and both chains are larger than it.
TEST(DecodeAhead, ChainsLargerThanTheirDictionaryAreLeftToTheRun)
{
    const std::vector<ChainFixture> all = ReadChainFixtures(PX_LZMA_CHAINS_PATH);
    ASSERT_EQ(3u, all.size()) << "the chains liblzma coded cannot be read";
    ASSERT_LE(TotalOf(ChainedFixtureFiles({all[0]}), 0, all[0].entries.size()), all[0].dictionary);
    for (size_t c : {1, 2})
        ASSERT_GT(TotalOf(ChainedFixtureFiles({all[c]}), 0, all[c].entries.size()), all[c].dictionary);
    ASSERT_TRUE(all[2].filtered && all[2].dictionary > all[1].dictionary);
    for (bool withFitting : {true, false}) {
        std::vector<ChainFixture> chains(all.begin() + (withFitting ? 0 : 1), all.end());
        const std::vector<FixtureFile> files = ChainedFixtureFiles(chains);
        size_t fitting = withFitting ? chains[0].entries.size() : 0;
        ScratchFolder package;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, ChainedPackageImage(StubImage(), chains)));
        std::vector<RecordVerdict> verdicts = VerdictsOfCatalogue();
        DecodeAhead *ahead = StartDecodeAhead(verdicts.data(), entryRecordCount);
        if (ahead == nullptr) GTEST_SKIP() << "one processor: no second decoder";
        uint32_t largest = 0;
        for (const ChainFixture &c : chains) largest = c.dictionary > largest ? c.dictionary : largest;
        EXPECT_EQ(DECODE_AHEAD_MEMORY_FOR(largest), DecodeAheadMemory(ahead)) << withFitting;
        WaitUntilWorkerIdle(ahead);
        FILE *source = OpenPackageSource();
        ASSERT_NE(nullptr, source);
        LzmaChain *chain = NewLzmaChain();
        for (int32_t i = 0; i < entryRecordCount; i++) {
            Taken taken = TakeRecord(ahead, i, source, chain);
            EXPECT_EQ((size_t)i < fitting ? 1 : 0, taken.inMemory) << files[(size_t)i].name << " " << withFitting;
            EXPECT_EQ(EntryStreamed, taken.result) << files[(size_t)i].name << " " << withFitting;
            EXPECT_TRUE(taken.bytes == files[(size_t)i].data) << files[(size_t)i].name << " " << withFitting;
        }
        // The ring of the streamed chains, as large as the filtered chain's dictionary, or the chain held if larger.
        size_t most = withFitting ? TotalOf(files, 0, fitting) : 0;
        EXPECT_EQ(most > all[2].dictionary ? most : all[2].dictionary, DecodeAheadMostHeld(ahead)) << withFitting;
        FreeLzmaChain(chain);
        fclose(source);
        StopDecodeAhead(ahead);
    }
}
