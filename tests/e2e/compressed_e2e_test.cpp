// Compressed setup files run as a user runs them: built by pxpack --compress (deflate and LZMA) and installed byte for
// byte, and a compressed entry that does not decode to what it records refused with the old file kept.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "driver.h"
#include "lzma_chains.h"
#include "res/resource.h"
#include "src/portable/package_format.h"
#include "src/ui/installer_dialog.h"

// The author's path: files packed with --compress and --compress=lzma, in chains and as one stream each (text
// compressed, noise stored as it is, a large file decoded through many pieces, machine code that --compress=lzma
// takes through the x86 branch filter) install byte for byte, over older files of the same names too. With two LZMA
// entries or more, a machine of two processors or more decodes some of them on the installer's second thread.
TEST(InstallerCompressed, CompressedSetupFileInstallsByteForByte)
{
    // The LZMA encoder takes longer: under the 32-bit run's emulation, a smaller large file.
    const struct {
        const char *option;
        const char *alsoOption;  // nullptr, or an option that goes with it
        size_t largeSize;
        int32_t codeTag;  // the tag of the machine code's entry
    } methods[] = {{"--compress", nullptr, (6u << 20) + 3, ENTRY_CHECKSUM_TAG_DEFLATED_CRC32},
                   {"--compress=lzma", "--no-chains", (3u << 19) + 3, ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32},
                   // A chain is coded twice where the filter rewrites any of its files: a smaller large file
                   // still, so that the build ends within the driver's wait under emulation.
                   {"--compress=lzma", nullptr, (1u << 19) + 3, ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32}};
    for (const auto &method : methods) {
        ScratchFolder work, destination;
        const struct {
            const char *argument;
            std::string installPath;
            std::string data;
        } files[] = {
            {"help:guide.htm", "Help\\guide.htm", CompressibleBytes(40000, 21)},
            {"plugins-8bf:noise.8bf", "Plugins\\Adobe 8BF\\noise.8bf", PatternBytes(9000, 22)},
            {"plugins:large.dll", "Plugins\\large.dll", CompressibleBytes(method.largeSize, 23)},
            {"plugins:code.dll", "Plugins\\code.dll", BranchBytes(100001, 24)},
        };
        std::vector<std::string> arguments = {method.option, "--stub", work / "stub.exe", "--out", work / "built.exe",
                                              "--name", "Compressed", "--version", "1"};
        if (method.alsoOption != nullptr) arguments.insert(arguments.begin() + 1, method.alsoOption);
        ASSERT_TRUE(WriteWholeFile(work / "stub.exe", InstallerImage()));
        for (const auto &file : files) {
            std::string name = std::string(file.argument).substr(std::string(file.argument).find(':') + 1);
            ASSERT_TRUE(WriteWholeFile(work / name, file.data));
            arguments.push_back(std::string(file.argument).substr(0, std::string(file.argument).find(':') + 1) +
                                (work / name));
        }
        ASSERT_EQ(0, RunBuilder(arguments)) << method.option;
        ASSERT_TRUE(CreateDirectoryA((destination / "Help").c_str(), NULL));
        ASSERT_TRUE(WriteWholeFile(destination / "Help\\guide.htm", "an older guide"));
        ASSERT_TRUE(CreateDirectoryA((destination / "Plugins").c_str(), NULL));
        ASSERT_TRUE(WriteWholeFile(destination / "Plugins\\code.dll", "an older plug-in"));
        // The code is the last entry: LZMA takes it through the filter.
        std::string built;
        ASSERT_TRUE(ReadWholeFile(work / "built.exe", &built));
        int32_t tag = ReadLe32((const unsigned char *)&built[ReservedFieldOffset(built, 3, 1)]);
        EXPECT_EQ(method.codeTag, tag) << method.option;

        EXPECT_EQ(kInstallSuccessMessage, InstallInto(work / "built.exe", destination.path())) << method.option;
        for (const auto &file : files)
            EXPECT_TRUE(HoldsBytes(destination / file.installPath, file.data)) << method.option << " " << file.argument;
        EXPECT_EQ((std::vector<std::string>{"Help\\", "Help\\guide.htm", "Plugins\\", "Plugins\\Adobe 8BF\\",
                                            "Plugins\\Adobe 8BF\\noise.8bf", "Plugins\\code.dll",
                                            "Plugins\\large.dll"}),
                  ListTree(destination.path()))
            << method.option;
    }
}

// A changed byte, a bomb (a stream of a few KiB that decodes to far more than the 4 KiB it records), a stream that
// gives less than it records and, for LZMA, a lying dictionary (the stream reaches back further than the dictionary
// it names) and one above the installer's bound: the entry is not written, the old file stays as it was, no
// temporary file is left, the other entry is installed, and the verdict is the failure.
TEST(InstallerCompressed, CompressedEntriesThatDoNotGiveWhatTheyRecordAreRefused)
{
    struct Case {
        const char *what;
        FixtureChecksums method;
        std::string data;
        void (*change)(std::string &image, size_t data, size_t stored);
    };
    std::string first = PatternBytes(64u << 10, 34);
    const Case cases[] = {
        {"deflate: a byte of the stream changed", WithDeflatedEntries, CompressibleBytes(3u << 20, 31),
         [](std::string &i, size_t data, size_t stored) { i[data + stored / 2] ^= 0x20; }},
        {"deflate: a bomb, 64 MiB of zeros recording 4 KiB", WithDeflatedEntries, std::string(64u << 20, '\0'),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + DEFLATED_SIZE_AT, 4096); }},
        {"deflate: a stream that gives a byte less than it records", WithDeflatedEntries, CompressibleBytes(30000, 32),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + DEFLATED_SIZE_AT, 30001); }},
        {"LZMA: a byte of the stream changed", WithLzmaEntries, CompressibleBytes(1u << 20, 31),
         [](std::string &i, size_t data, size_t stored) { i[data + stored / 2] ^= 0x20; }},
        {"LZMA: a bomb, 16 MiB of zeros recording 4 KiB", WithLzmaEntries, std::string(16u << 20, '\0'),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_SIZE_AT, 4096); }},
        {"LZMA: a stream that gives a byte less than it records", WithLzmaEntries, CompressibleBytes(30000, 32),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_SIZE_AT, 30001); }},
        {"LZMA: a lying dictionary, 64 KiB named, 300 KiB reached back", WithLzmaEntries,
         first + PatternBytes(300u << 10, 35) + first,
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_DICTIONARY_AT, 64 << 10); }},
        {"LZMA: a dictionary above 16 MiB", WithLzmaEntries, CompressibleBytes(30000, 36),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_DICTIONARY_AT, 32 << 20); }},
        {"LZMA through the x86 filter: a byte of the stream changed", WithX86FilteredEntries, BranchBytes(1u << 20, 37),
         [](std::string &i, size_t data, size_t stored) { i[data + stored / 2] ^= 0x20; }},
        {"LZMA through the x86 filter: a bomb, 16 MiB of zeros recording 4 KiB", WithX86FilteredEntries,
         std::string(16u << 20, '\0'), [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_SIZE_AT, 4096); }},
        {"LZMA through the x86 filter: a stream that gives a byte less than it records", WithX86FilteredEntries,
         BranchBytes(30000, 38), [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_SIZE_AT, 30001); }},
        {"LZMA through the x86 filter: a lying dictionary, 64 KiB named, 300 KiB reached back", WithX86FilteredEntries,
         first + BranchBytes(300u << 10, 39) + first,
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_DICTIONARY_AT, 64 << 10); }},
        {"LZMA through the x86 filter: a dictionary above 16 MiB", WithX86FilteredEntries, BranchBytes(30000, 40),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_DICTIONARY_AT, 32 << 20); }},
    };
    for (const Case &c : cases) {
        ScratchFolder work, destination;
        const std::vector<FixtureFile> files = {{1, "refused.dll", c.data}, {1, "intact.txt", CompressibleBytes(5000, 33)}};
        std::string image = BuildPackageImage(InstallerImage(), "Refused", "1", files, nullptr, c.method);
        ASSERT_FALSE(image.empty()) << c.what;
        size_t stored =
            (size_t)ReadLe32((const unsigned char *)&image[DirectoryRecordOffset(image, 0) + ENTRY_DATA_SIZE_AT]);
        c.change(image, EntryDataPosition(image, 0), stored);
        ASSERT_TRUE(WriteWholeFile(destination / "refused.dll", "the old plug-in")) << c.what;

        EXPECT_EQ(kInstallDamagedMessage, InstallInto(WriteSetupFile(work, image), destination.path())) << c.what;
        EXPECT_TRUE(HoldsBytes(destination / "refused.dll", "the old plug-in")) << c.what;
        EXPECT_TRUE(HoldsBytes(destination / "intact.txt", files[1].data)) << c.what;
        EXPECT_EQ((std::vector<std::string>{"intact.txt", "refused.dll"}), ListTree(destination.path())) << c.what;
    }
}

// The chains that liblzma coded (tests/support/make_lzma_chains.py): beside the test program where a run copied it
// there (the 32-bit run's), else in the build tree.
static std::vector<ChainFixture> ChainsForSetup()
{
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, program, sizeof program);
    std::string beside = length > 0 && length < sizeof program ? std::string(program, length) : std::string();
    beside = beside.substr(0, beside.find_last_of('\\') + 1) + "lzma_chains.bin";
    return ReadChainFixtures(FileExists(beside) ? beside : std::string(PX_LZMA_CHAINS_PATH));
}

// A setup file of three LZMA chains (the second's ring the smallest, the third's files through the x86 filter)
// installs byte for byte over older files; a damaged entry in the middle of a chain leaves its file and the next one
// of its chain as they were, with a line of its own for each in the log, and the other chains install: exit code 2.
TEST(InstallerCompressed, ChainedSetupFileInstallsAndADamagedEntryEndsItsChain)
{
    const std::vector<ChainFixture> chains = ChainsForSetup();
    ASSERT_EQ(3u, chains.size()) << "the chains liblzma coded cannot be read";
    const std::vector<FixtureFile> files = ChainedFixtureFiles(chains);
    ASSERT_EQ(9u, files.size());
    for (bool damaged : {false, true}) {
        ScratchFolder work;
        std::string destination = work / "dest\\";
        ASSERT_TRUE(CreateDirectoryA(destination.c_str(), NULL));
        for (const FixtureFile &file : files) ASSERT_TRUE(WriteWholeFile(destination + file.name, "an older file"));
        std::string image = ChainedPackageImage(InstallerImage(), chains);
        ASSERT_FALSE(image.empty());
        if (damaged) image[EntryDataPosition(image, 4) + LZMA_PREFIX_SIZE + 100] ^= 0x40;
        std::string log = work / "install.log";
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(WriteSetupFile(work, image), "", "/S /LOG=" + log + " /D=" + destination));
        DWORD code = 12345;
        ASSERT_EQ(1, setup.WaitForExit(&code, StartTimeout())) << setup.Describe();
        EXPECT_EQ(damaged ? 2u : 0u, code);
        std::vector<std::string> expected = {"Package: Chains 1.0", "Destination: " + destination};
        for (size_t i = 0; i < files.size(); i++) {
            bool kept = damaged && (i == 4 || i == 5);
            EXPECT_TRUE(HoldsBytes(destination + files[i].name, kept ? "an older file" : files[i].data))
                << damaged << " " << files[i].name;
            expected.push_back(!kept ? "Installed: " + destination + files[i].name
                               : i == 4 ? "Not installed: entry 4 \"" + files[i].name +
                                              "\": its bytes in the setup file are damaged or incomplete"
                                        : "Not installed: entry 5 \"" + files[i].name +
                                              "\": an earlier file of its chain is damaged");
        }
        expected.push_back(damaged ? "Can't install all files! This setup file is damaged or incomplete. Please obtain "
                                     "the setup file again!"
                                   : "Installation successfull!");
        expected.push_back(damaged ? "Exit code: 2" : "Exit code: 0");
        EXPECT_EQ(expected, LogLines(log)) << damaged;
    }
}
