// The install run over LZMA chains: entries install in record order with the chain carried from each to the next; a
// refused name is decoded and not written, and a damaged entry ends its chain, whose later files stay as they were.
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

void KeepChainedOutcome(void *context, int32_t index, const RecordVerdict *, EntryOutcome outcome, const char *,
                        DWORD)
{
    std::vector<EntryOutcome> *byIndex = (std::vector<EntryOutcome> *)context;
    if ((size_t)index >= byIndex->size()) byIndex->resize((size_t)index + 1, OutcomeNotVisited);
    (*byIndex)[(size_t)index] = outcome;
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

} // namespace

// Over older files of every name: each chain's entries install byte for byte; a damaged entry, wherever it stands in
// its chain, leaves its own file and those after it in its chain as they were, and every other chain installs.
TEST(ChainedInstall, InstallsEveryChainAndADamagedEntryEndsOnlyItsChain)
{
    ASSERT_EQ(3u, ChainsToInstall().size()) << "the chains liblzma coded cannot be read";
    const std::vector<FixtureFile> files = ChainedFixtureFiles(ChainsToInstall());
    auto flipByteOf = [](int index) {
        return [index](std::string &image) {
            size_t at = EntryBytesAt(image, index, LZMA_PREFIX_SIZE + 100);
            image[at] = (char)(image[at] ^ 0x40);
        };
    };
    const ChainedInstallCase cases[] = {
        {"intact", [](std::string &) {}, InstallSucceeded, "III III III"},
        {"a stored chunk damaged in a chain's first entry", flipByteOf(0), InstallSetupDamaged, "DBB III III"},
        {"an LZMA chunk damaged in the middle of a chain", flipByteOf(4), InstallSetupDamaged, "III IDB III"},
        {"the last entry of a filtered chain damaged", flipByteOf(8), InstallSetupDamaged, "III III IID"},
        {"a refused name first in a chain",
         [](std::string &image) {
             // "c0e0.dll" becomes "c0e0.dl.", a name Windows would write without its last dot.
             image[DirectoryRecordOffset(image, 0) + ENTRY_NAME_AT + 7] = '.';
         },
         InstallSetupDamaged, "RII III III"},
    };
    for (const ChainedInstallCase &c : cases) {
        std::string image = ChainedPackageImage(StubImage(), ChainsToInstall());
        ASSERT_FALSE(image.empty());
        c.change(image);
        ScratchFolder package, destination;
        ASSERT_EQ(1, LoadImageAsCatalogue(package, image)) << c.what;
        const std::string old = "the file before";
        for (const FixtureFile &file : files) ASSERT_EQ(1, WriteWholeFile(destination / file.name, old));
        std::vector<EntryOutcome> outcomes;
        EXPECT_EQ(c.verdict, RunInstall(destination.path().c_str(), KeepChainedOutcome, &outcomes, nullptr)) << c.what;
        std::string expected = c.outcomes;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        ASSERT_EQ(files.size(), expected.size());
        std::string got;
        for (EntryOutcome outcome : outcomes)
            got += outcome == OutcomeInstalled     ? 'I'
                   : outcome == OutcomeDamaged     ? 'D'
                   : outcome == OutcomeChainBroken ? 'B'
                   : outcome == OutcomeRefused     ? 'R'
                                                   : '?';
        EXPECT_EQ(expected, got) << c.what;
        for (size_t i = 0; i < files.size() && i < expected.size(); i++) {
            std::string path = destination / files[i].name;
            EXPECT_TRUE(HoldsBytes(path, expected[i] == 'I' ? files[i].data : old)) << c.what << ", entry " << i;
        }
    }
}
