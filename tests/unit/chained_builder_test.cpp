// pxpack --compress=lzma and its LZMA chains: where a build cuts its files into chains, the stub it needs, and
// --no-chains. That the chains decode to the files is shown against liblzma (BuilderNative.LzmaChainsDecodeWithLiblzma).
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "fixtures.h"
#include "pxpack_runner.h"
#include "package_image.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_format.h"
#include "tools/entry_lzma_chain.h"
#include "tools/lzma_chain_plan.h"

namespace {

const int64_t kMiB = 1 << 20;

std::string SpansText(const std::vector<ChainSpan> &spans)
{
    std::string text;
    for (const ChainSpan &span : spans)
        text += "[" + std::to_string(span.first) + "+" + std::to_string(span.count) + "]";
    return text;
}

}  // namespace

// Runs of files that fit a chain become chains, in record order; a file too large for a chain ends the run before it
// and is in none; no chain outgrows the bound.
TEST(LzmaChainPlan, CutsRunsAtTheBound)
{
    const int64_t kBound = LZMA_CHAIN_MAX_SIZE;
    const struct {
        const char *what;
        std::vector<int64_t> sizes;
        std::vector<ChainSpan> chains;
    } cases[] = {
        {"no files", {}, {}},
        {"small files: one chain", {1000, 1, 3 * kMiB}, {{0, 3}}},
        {"files larger than the installer's dictionary: one chain", {20 * kMiB, 20 * kMiB}, {{0, 2}}},
        {"files too large for a chain cut the runs", {kBound + 1, kMiB, 2 * kMiB, kBound + 1, 5}, {{1, 2}, {4, 1}}},
        {"an empty file cuts the run", {kMiB, 0, kMiB}, {{0, 1}, {2, 1}}},
        {"the bound itself fits", {kBound}, {{0, 1}}},
        {"a byte past the bound: two chains", {kBound, 1}, {{0, 1}, {1, 1}}},
        {"the bound cuts where it is reached", {kBound / 2, kBound / 2, kBound / 2 + 1, 1}, {{0, 2}, {2, 2}}},
    };
    for (const auto &c : cases) {
        std::vector<ChainSpan> chains = PlanLzmaChains(c.sizes);
        EXPECT_EQ(SpansText(c.chains), SpansText(chains)) << c.what;
        for (const ChainSpan &chain : chains) {
            int64_t total = 0;
            for (size_t i = chain.first; i < chain.first + chain.count; i++) total += c.sizes[i];
            EXPECT_LE(total, LZMA_CHAIN_MAX_SIZE) << c.what;
        }
    }
}

// A run large enough for its decoding to count is tried in two halves, cut at the file boundary nearest its middle,
// where each half fits the installer's second decoder; the halves are kept where they cost at most 2 % more.
TEST(LzmaChainPlan, HalvesForTwoDecodersWhereTheyFitAndCostLittle)
{
    const struct {
        const char *what;
        std::vector<int64_t> sizes;
        size_t half;
    } cases[] = {
        {"one file", {12 * kMiB}, 0},
        {"just under the shared size", {4 * kMiB, 4 * kMiB - 1}, 0},
        {"the shared size", {4 * kMiB, 4 * kMiB}, 1},
        {"nearest the middle; of two as near, the first", {3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB}, 2},
        {"nearest the middle, before it", {3 * kMiB, 3 * kMiB, 5 * kMiB, kMiB}, 2},
        {"a lopsided run: the first file alone", {7 * kMiB, kMiB}, 1},
        {"a lopsided run: the last file alone", {kMiB, kMiB, 7 * kMiB}, 2},
        {"both halves at the decoder's bound", {16 * kMiB, 16 * kMiB}, 1},
        {"a half past the decoder's bound", {16 * kMiB + 1, 16 * kMiB}, 0},
        {"halves too large for it", {10 * kMiB, 10 * kMiB, 10 * kMiB, 10 * kMiB}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.half, HalfForDecoders(c.sizes, ChainSpan{0, c.sizes.size()})) << c.what;
    // Only the run's own files count.
    EXPECT_EQ(1u, HalfForDecoders({50 * kMiB, 4 * kMiB, 4 * kMiB, 50 * kMiB}, ChainSpan{1, 2}));
    EXPECT_TRUE(HalvesWorthTheirCost(1000000, 1020000));
    EXPECT_FALSE(HalvesWorthTheirCost(1000000, 1020001));
    EXPECT_TRUE(HalvesWorthTheirCost(1000000, 990000)) << "halves smaller than the whole";
}

// The dictionary a chain names: its decoded bytes rounded up to the step decoders take, never below the smallest
// nor above the installer's bound.
TEST(LzmaChainPlan, DictionaryIsTheChainRoundedUp)
{
    const struct {
        int64_t total;
        uint32_t dictionary;
    } cases[] = {{1, 4096}, {4096, 4096}, {4097, 4112}, {70000, 70000}, {70001, 70016},
                 {LZMA_CHAIN_MAX_SIZE, 1u << 24}};
    for (const auto &c : cases) EXPECT_EQ(c.dictionary, LzmaChainDictionarySize(c.total)) << c.total;
}

// An installer that cannot decode chains would take each chained entry for one stored unchecked and install its
// chunks as the file: a build that makes chains refuses it as its stub and writes nothing; --no-chains, or
// --compress, still takes it.
TEST(ChainedBuilder, EarlierInstallerIsRefusedWhenTheBuildMakesChains)
{
    ScratchFolder work;
    std::string earlier = InstallerStub();
    size_t mark = earlier.find(kLzmaChainsMark);
    ASSERT_NE(std::string::npos, mark);
    earlier[mark] = 'p';
    ASSERT_EQ(std::string::npos, earlier.find(kLzmaChainsMark));
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", earlier));
    ASSERT_EQ(1, WriteWholeFile(work / "de.lng", CompressibleBytes(5000, 31)));
    ASSERT_EQ(1, WriteWholeFile(work / "fr.lng", CompressibleBytes(5000, 32)));
    const std::vector<std::string> files = {"languages:de.lng", "languages:fr.lng"};
    std::vector<std::string> chained = BuildArguments("N", "1", files);
    chained.insert(chained.begin(), "--compress=lzma");
    RunResult refused = RunPxpack(chained, work.path());
    EXPECT_EQ(1u, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find("stub 'stub.exe' refused: it is an earlier installer, which cannot "
                                                  "decode the LZMA chains that --compress=lzma stores"))
        << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("or add --no-chains")) << refused.err;
    EXPECT_EQ((std::vector<std::string>{"de.lng", "fr.lng", "stub.exe"}), ListTree(work.path()));
    for (const char *option : {"--no-chains", "--compress"}) {
        std::vector<std::string> taken = BuildArguments("N", "1", files);
        taken.insert(taken.begin(), option);
        if (std::string(option) == "--no-chains") taken.insert(taken.begin(), "--compress=lzma");
        RunResult run = RunPxpack(taken, work.path());
        EXPECT_EQ(0u, run.exitCode) << option << "\n" << run.err;
    }
}

// --no-chains says how --compress=lzma stores: given alone, with --compress (deflate), with a reading command or twice
// it is a mistake of the command line, and nothing is written.
TEST(ChainedBuilder, NoChainsGoesWithLzmaOnly)
{
    const struct {
        std::vector<std::string> options;
        const char *refusal;
    } cases[] = {
        {{"--no-chains"}, "--no-chains goes with --compress=lzma"},
        {{"--compress", "--no-chains"}, "--no-chains goes with --compress=lzma"},
        {{"--compress=lzma", "--no-chains", "--no-chains"}, "option --no-chains given twice"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        ASSERT_EQ(1, WriteWholeFile(work / "a.txt", "a"));
        std::vector<std::string> arguments = BuildArguments("N", "1", {"root:a.txt"});
        arguments.insert(arguments.begin(), c.options.begin(), c.options.end());
        RunResult run = RunPxpack(arguments, work.path());
        EXPECT_EQ(2u, run.exitCode) << c.refusal;
        EXPECT_NE(std::string::npos, run.err.find(c.refusal)) << run.err;
        EXPECT_EQ((std::vector<std::string>{"a.txt", "stub.exe"}), ListTree(work.path())) << c.refusal;
    }
    ScratchFolder work;
    RunResult list = RunPxpack({"--list", "s.exe", "--no-chains"}, work.path());
    EXPECT_EQ(2u, list.exitCode);
    EXPECT_NE(std::string::npos, list.err.find("--list cannot be combined with --no-chains")) << list.err;
}

// What --compress=lzma makes of files that share much, and how every reading command takes it as the installer does:
// one chain, listed as such; --check decodes it and --extract gives each file back byte for byte. An entry damaged in
// the middle of the chain is named, the entries after it in the chain cannot be decoded and are named as such, and
// --extract writes the entry before it. An entry whose name the installer refuses, in the middle of the chain, is named
// and not read, and the entries after it still decode, from the chain's start, and check and extract byte for byte.
TEST(ChainedBuilder, ReadingCommandsTakeAChainAsTheInstallerDoes)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    // Four catalogues of one text.
    std::string text = CompressibleBytes(60000, 41);
    const struct {
        const char *argument;
        std::string installPath;
        std::string data;
    } files[] = {{"languages:de.lng", "Languages\\de.lng", text + "de"},
                 {"languages:fr.lng", "Languages\\fr.lng", "fr" + text},
                 {"languages:it.lng", "Languages\\it.lng", text.substr(100) + "it"},
                 {"languages:nl.lng", "Languages\\nl.lng", text.substr(0, 50000) + "nl"}};
    std::vector<std::string> arguments;
    for (const auto &file : files) {
        std::string name = std::string(file.argument).substr(std::string(file.argument).find(':') + 1);
        ASSERT_EQ(1, WriteWholeFile(work / name, file.data));
        arguments.push_back(file.argument);
    }
    std::vector<std::string> command = BuildArguments("Chains", "1", arguments);
    command.insert(command.begin(), "--compress=lzma");
    RunResult run = RunPxpack(command, work.path());
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("compressed: 4 of 4 files LZMA encoded, 4 of them in 1 chain; ")) << run.out;
    std::string built;
    ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32, ReadLe32((const unsigned char *)&built[ReservedFieldOffset(built, i, 1)]))
            << files[i].argument;
    // The catalogues after the first take a fraction of it.
    int32_t first = ReadLe32((const unsigned char *)&built[DirectoryRecordOffset(built, 0) + ENTRY_DATA_SIZE_AT]);
    for (int i = 1; i < 4; i++)
        EXPECT_LT(4 * ReadLe32((const unsigned char *)&built[DirectoryRecordOffset(built, i) + ENTRY_DATA_SIZE_AT]), first)
            << files[i].argument;

    RunResult json = RunPxpack({"--list", "out.exe", "--json"}, work.path());
    ASSERT_EQ(0u, json.exitCode) << json.err;
    EXPECT_NE(std::string::npos, json.out.find("\"installedSize\": " + std::to_string(files[1].data.size()) +
                                               ", \"deflated\": false, \"compression\": \"lzma-chained\""))
        << json.out;
    RunResult check = RunPxpack({"--check", "out.exe"}, work.path());
    EXPECT_EQ(0u, check.exitCode) << check.out;
    EXPECT_NE(std::string::npos, check.out.find("4 of 4 entries to install verified by CRC-32")) << check.out;
    RunResult extract = RunPxpack({"--extract", "out.exe", "unpacked"}, work.path());
    ASSERT_EQ(0u, extract.exitCode) << extract.out << extract.err;
    for (const auto &file : files)
        EXPECT_TRUE(HoldsBytes(work / ("unpacked\\" + file.installPath), file.data)) << file.installPath;

    // A byte of the second catalogue's chunks changed, as a damaged download would.
    std::string damaged = built;
    size_t data = EntryDataPosition(damaged, 1);
    int32_t stored = ReadLe32((const unsigned char *)&damaged[DirectoryRecordOffset(damaged, 1) + ENTRY_DATA_SIZE_AT]);
    damaged[data + (size_t)stored / 2] ^= 0x5A;
    ASSERT_EQ(1, WriteWholeFile(work / "damaged.exe", damaged));
    RunResult refused = RunPxpack({"--check", "damaged.exe"}, work.path());
    EXPECT_EQ(1u, refused.exitCode) << refused.out;
    EXPECT_NE(std::string::npos, refused.out.find("entry 1 'fr.lng' ")) << refused.out;
    for (const char *later : {"entry 2 'it.lng' cannot be decoded: an earlier file of its chain is damaged",
                              "entry 3 'nl.lng' cannot be decoded: an earlier file of its chain is damaged"})
        EXPECT_NE(std::string::npos, refused.out.find(later)) << refused.out;
    EXPECT_NE(std::string::npos, refused.out.find("3 problems")) << refused.out;
    RunResult partial = RunPxpack({"--extract", "damaged.exe", "partial"}, work.path());
    EXPECT_EQ(1u, partial.exitCode);
    EXPECT_TRUE(HoldsBytes(work / ("partial\\" + files[0].installPath), files[0].data));
    for (int i = 1; i < 4; i++) EXPECT_FALSE(FileExists(work / ("partial\\" + files[i].installPath))) << files[i].argument;

    // "fr.lng" becomes "fr.ln.", a name Windows would write without its last dot.
    std::string renamed = built;
    renamed[DirectoryRecordOffset(renamed, 1) + ENTRY_NAME_AT + 5] = '.';
    ASSERT_EQ(1, WriteWholeFile(work / "renamed.exe", renamed));
    RunResult named = RunPxpack({"--check", "renamed.exe"}, work.path());
    EXPECT_EQ(1u, named.exitCode) << named.out;
    EXPECT_NE(std::string::npos, named.out.find("entry 1 'fr.ln.' is refused: its name ")) << named.out;
    EXPECT_NE(std::string::npos, named.out.find("3 of 4 entries to install verified by CRC-32")) << named.out;
    EXPECT_NE(std::string::npos, named.out.find("; 1 problem")) << named.out;
    RunResult without = RunPxpack({"--extract", "renamed.exe", "without"}, work.path());
    EXPECT_EQ(1u, without.exitCode);
    EXPECT_NE(std::string::npos, without.err.find("not extracted: entry 1 'fr.ln.' is refused")) << without.err;
    for (int i : {0, 2, 3})
        EXPECT_TRUE(HoldsBytes(work / ("without\\" + files[i].installPath), files[i].data)) << files[i].argument;
    EXPECT_FALSE(FileExists(work / ("without\\" + files[1].installPath)));
}
