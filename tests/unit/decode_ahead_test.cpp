// Decoding LZMA entries ahead on a second thread: every entry comes out whole and checked, in record order, whichever
// decoder took it; what does not fit in memory or does not decode is left to the run, which meets it as it would
// alone.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/portable/categories.h"
#include "src/portable/entry_stream.h"
#include "src/win32/code_page_traits.h"
#include "src/win32/decode_ahead.h"
#include "src/win32/extract.h"
#include "src/win32/install_run.h"
#include "src/win32/loaded_package.h"
#include "tests/support/package_image.h"

namespace {

// Sizes that straddle the memory the decoders share: most fit several at a time, one fits only beside small ones (it
// takes most of the memory), one never fits and is streamed by the run.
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

// An entry whose CRC-32 is wrong, decoded whole before that shows, then entries so large that one fits in the memory
// the decoders share only beside a small one.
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

// Asked entry by entry as the run asks, the decoders hand over every entry that fits, byte for byte; the one
// that never fits is left to the run, and nothing is held once the last entry is done.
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
        bool fits = expected.size() + 1 <= DECODE_AHEAD_MEMORY;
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
        EXPECT_LE(DecodeAheadMostHeld(ahead), (size_t)DECODE_AHEAD_MEMORY) << "after entry " << i;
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
