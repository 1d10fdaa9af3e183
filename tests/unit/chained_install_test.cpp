// The install run over LZMA chains: entries install in record order with the chain carried from each to the next, or
// from memory where the chain was decoded ahead; a refused name is decoded and not written, and a damaged entry ends
// its chain, whose later files stay as they were.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "fixtures.h"
#include "lzma_chains.h"
#include "src/win32/install_run.h"

namespace {

const std::vector<ChainFixture> &ChainsToInstall()
{
    static const std::vector<ChainFixture> chains = ReadChainFixtures(PX_LZMA_CHAINS_PATH);
    return chains;
}

// Each record's letter: I installed, D damaged, B chain broken, R refused, ? anything else.
void KeepChainedOutcome(void *context, int32_t index, const RecordVerdict *verdict, ExtractOutcome written,
                        const char *, DWORD)
{
    std::string *byIndex = (std::string *)context;
    if ((size_t)index >= byIndex->size()) byIndex->resize((size_t)index + 1, '?');
    char letter = '?';
    if (verdict->fate == RecordRefused) letter = 'R';
    else if (verdict->fate == RecordInstalled)
        letter = written == ExtractWritten ? 'I' : written == ExtractDamaged ? 'D' : written == ExtractChainBroken ? 'B' : '?';
    (*byIndex)[(size_t)index] = letter;
}

struct ChainedInstallCase {
    const char *what;
    std::function<void(std::string &)> change; // on the setup file
    InstallVerdict verdict;
    std::string outcomes; // per record: I installed, D damaged, B chain broken, R refused
};

// Entry i's bytes in the setup file, from its record.
size_t EntryBytesAt(const std::string &image, int index, size_t within)
{
    return EntryDataPosition(image, index) + within;
}

// Damages entry index's stored bytes a little way into its first chunk.
std::function<void(std::string &)> FlipByteOf(int index)
{
    return [index](std::string &image) {
        size_t at = EntryBytesAt(image, index, LZMA_PREFIX_SIZE + 100);
        image[at] = (char)(image[at] ^ 0x40);
    };
}

// Makes entry index's name of length characters ("c0e0.dll") end in a dot ("c0e0.dl."), a name Windows would write
// without its last dot, which the installer refuses.
std::function<void(std::string &)> RefuseNameOf(int index, size_t length)
{
    return [index, length](std::string &image) {
        image[DirectoryRecordOffset(image, index) + ENTRY_NAME_AT + length - 1] = '.';
    };
}

// Installs the setup file as each case changes it, over older files of every name, and checks each record's outcome
// and file.
void RunChainedCases(const std::string &built, const std::vector<FixtureFile> &files,
                     const std::vector<ChainedInstallCase> &cases)
{
    for (const ChainedInstallCase &c : cases) {
        std::string image = built;
        ASSERT_FALSE(image.empty());
        c.change(image);
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, image)) << c.what;
        const std::string old = "the file before";
        for (const FixtureFile &file : files) ASSERT_EQ(1, WriteWholeFile(destination / file.name, old));
        std::string got;
        EXPECT_EQ(c.verdict, RunInstall(destination.path().c_str(), KeepChainedOutcome, &got, nullptr)) << c.what;
        std::string expected = c.outcomes;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        ASSERT_EQ(files.size(), expected.size());
        EXPECT_EQ(expected, got) << c.what;
        for (size_t i = 0; i < files.size() && i < expected.size(); i++) {
            std::string path = destination / files[i].name;
            EXPECT_TRUE(HoldsBytes(path, expected[i] == 'I' ? files[i].data : old)) << c.what << ", entry " << i;
        }
    }
}

} // namespace

// Over older files of every name: each chain's entries install byte for byte; a damaged entry, wherever it stands in
// its chain, leaves its own file and those after it in its chain as they were, and every other chain installs.
TEST(ChainedInstall, InstallsEveryChainAndADamagedEntryEndsOnlyItsChain)
{
    ASSERT_EQ(3u, ChainsToInstall().size()) << "the chains liblzma coded cannot be read";
    const std::vector<FixtureFile> files = ChainedFixtureFiles(ChainsToInstall());
    const std::vector<ChainedInstallCase> cases = {
        {"intact", [](std::string &) {}, InstallSucceeded, "III III III"},
        {"a stored chunk damaged in a chain's first entry", FlipByteOf(0), InstallSetupDamaged, "DBB III III"},
        {"an LZMA chunk damaged in the middle of a chain", FlipByteOf(4), InstallSetupDamaged, "III IDB III"},
        {"the last entry of a filtered chain damaged", FlipByteOf(8), InstallSetupDamaged, "III III IID"},
        {"a refused name first in a chain", RefuseNameOf(0, 8), InstallSetupDamaged, "RII III III"},
    };
    RunChainedCases(ChainedPackageImage(StubImage(), ChainsToInstall()), files, cases);
}

// Chains as the builder codes them, both small enough to be decoded ahead side by side (the second through the x86
// filter), with a stored file between them: the run installs what it would install alone, whichever decoder took
// which chain, and a damaged or refused entry ends as it would alone.
TEST(ChainedInstall, ChainsDecodedAheadEndAsTheRunAloneEndsThem)
{
    const std::vector<FixtureFile> files = {
        {1, "a0.dll", CompressibleBytes(300000, 11)}, {1, "a1.dll", PatternBytes(100000, 12)},
        {1, "a2.dll", CompressibleBytes(200000, 13)}, {1, "readme.txt", CompressibleBytes(3000, 14)},
        {1, "b0.dll", BranchBytes(200000, 15)},        {1, "b1.dll", BranchBytes(150001, 16)},
        {1, "b2.dll", BranchBytes(99999, 17)},
    };
    const std::vector<ChainedInstallCase> cases = {
        {"intact", [](std::string &) {}, InstallSucceeded, "III I III"},
        {"the middle entry of a chain damaged", FlipByteOf(1), InstallSetupDamaged, "IDB I III"},
        {"the first entry of a filtered chain damaged", FlipByteOf(4), InstallSetupDamaged, "III I DBB"},
        {"a refused name in the middle of a chain", RefuseNameOf(1, 6), InstallSetupDamaged, "IRI I III"},
        {"a refused name last in a filtered chain and the chain before it damaged first",
         [](std::string &image) {
             FlipByteOf(0)(image);
             RefuseNameOf(6, 6)(image);
         },
         InstallSetupDamaged, "DBB I IIR"},
    };
    RunChainedCases(BuiltChainsImage(StubImage(), files, {{0, 3, false}, {4, 3, true}}), files, cases);
}
