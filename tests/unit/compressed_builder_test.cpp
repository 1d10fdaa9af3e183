// pxpack --compress and --compress=lzma as an author uses them: the setup file each writes, what --list, --check and
// --extract make of it, and a damaged compressed entry found by the reading commands.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "fixtures.h"
#include "pxpack_runner.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_format.h"
#include "tools/code_page.h"

namespace {

struct CompressedFile {
    const char *argument;  // CATEGORY:PATH as given
    int32_t category;
    std::string installPath;  // below the extraction folder
    std::string data;
    bool deflated;  // whether compressing saves bytes
};

// What each --compress stores: the option, how the package writer composes the same, and how pxpack and --list
// name what it did. LZMA as one stream per file (--no-chains), which the package writer composes entry by entry;
// LzmaChainsDecodeWithLiblzma and the cases below them take the chains.
struct Method {
    const char *option;
    const char *alsoOption;  // nullptr, or an option that goes with it
    FixtureChecksums asBuild;
    const char *done;     // "compressed: 2 of 5 files ..."
    const char *mark;     // after the installed size in --list
    const char *json;     // "compression" in --list --json
    const char *decode;   // "does not inflate", "does not decode"
    const char *stream;   // "its deflate stream", "its LZMA stream"
};

const Method kMethods[] = {
    {"--compress", nullptr, AsCompressedBuild, "deflated", "*", "\"deflate\"", "inflate", "deflate"},
    {"--compress=lzma", "--no-chains", AsLzmaBuild, "LZMA encoded", "#", "\"lzma\"", "decode", "LZMA"},
};

// Text and a large text file deflate; noise and a one-byte file do not, and are stored as they are.
std::vector<CompressedFile> MixedFiles()
{
    return {{"help:guide.htm", 2, "Help\\guide.htm", CompressibleBytes(20000, 1), true},
            {"plugins-8bf:noise.8bf", 5, "Plugins\\Adobe 8BF\\noise.8bf", PatternBytes(5000, 2), false},
            {"root:one.txt", 1, "one.txt", "x", false},
            // Larger than the builder's pieces, so the deflater is fed and drained many times.
            {"plugins:big.dll", 3, "Plugins\\big.dll", CompressibleBytes(3u << 20, 3), true},
            // Deflate adds a few bytes to every block of noise: more over 8 MiB than the directory and trailer
            // that follow the last entry take, so a stream written past the file's own size would show.
            {"plugins-ecw:noise.dll", 4, "Plugins\\Ecw\\noise.dll", PatternBytes(8u << 20, 4), false}};
}

std::string FileName(const CompressedFile &file)
{
    return std::string(file.argument).substr(std::string(file.argument).find(':') + 1);
}

// Writes the stub and the files into work and builds out.exe from them with --compress or another method's option.
RunResult BuildCompressed(const ScratchFolder &work, const std::vector<CompressedFile> &files,
                          const char *option = "--compress", const char *alsoOption = nullptr)
{
    std::vector<std::string> arguments;
    WriteWholeFile(work / "stub.exe", InstallerStub());
    for (const CompressedFile &file : files) {
        WriteWholeFile(work / FileName(file), file.data);
        arguments.push_back(file.argument);
    }
    std::vector<std::string> command = BuildArguments("Compressed", "2.0", arguments);
    command.insert(command.begin(), option);
    if (alsoOption != nullptr) command.insert(command.begin() + 1, alsoOption);
    return RunPxpack(command, work.path());
}

// What pxpack makes of MixedFiles() with a method's option, in a folder that also holds the author's files and the stub.
// Compressing the 8 MiB of noise is the slow part of these cases, so each method is built once per run of the test
// program (ctest runs this suite in one) and the cases only read what it built.
struct MixedBuild {
    ScratchFolder folder;
    RunResult run;
};

const MixedBuild &BuiltMixed(const Method &method)
{
    static std::map<std::string, std::unique_ptr<MixedBuild>> builds;
    std::unique_ptr<MixedBuild> &build = builds[method.option];
    if (!build) {
        build.reset(new MixedBuild);
        build->run = BuildCompressed(build->folder, MixedFiles(), method.option, method.alsoOption);
    }
    return *build;
}

}  // namespace

// The setup file is the one the package writer composes for a compressed build, byte for byte: files compressed
// where that saves bytes, stored where it does not, the file ending on the signing boundary. The author's files stay.
TEST(CompressedBuilder, CompressesWhereThatSavesBytesAndListsBothSizes)
{
    for (const Method &method : kMethods) {
        const ScratchFolder &work = BuiltMixed(method).folder;
        const std::vector<CompressedFile> files = MixedFiles();
        const RunResult &run = BuiltMixed(method).run;
        ASSERT_EQ(0u, run.exitCode) << run.err;
        EXPECT_NE(std::string::npos, run.out.find(std::string("compressed: 2 of 5 files ") + method.done)) << run.out;

        std::vector<FixtureFile> expected;
        for (const CompressedFile &file : files) {
            std::string name = FileName(file);
            expected.push_back({file.category, name, file.data});
            EXPECT_TRUE(HoldsBytes(work / name, file.data)) << name;
        }
        std::string built;
        ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
        std::string image = BuildPackageImage(InstallerStub(), "Compressed", "2.0", expected, nullptr, method.asBuild,
                                              SIGNING_ALIGNMENT, DEFAULT_CODE_PAGE);
        EXPECT_TRUE(built == image) << method.option << ": " << built.size() << " bytes, expected " << image.size();
        EXPECT_EQ(0u, built.size() % SIGNING_ALIGNMENT);
        size_t payload = 0;
        for (const CompressedFile &file : files) payload += file.data.size();
        // The two text files take less than half their size.
        EXPECT_LT(built.size(), InstallerStub().size() + payload - (files[0].data.size() + files[3].data.size()) / 2);

        RunResult list = RunPxpack({"--list", "out.exe"}, work.path());
        ASSERT_EQ(0u, list.exitCode) << list.err;
        for (size_t i = 0; i < files.size(); i++) {
            std::string line = ListingLine(list.out, FileName(files[i]));
            std::string installed =
                " " + std::to_string(files[i].data.size()) + (files[i].deflated ? method.mark : " ") + "  ";
            EXPECT_NE(std::string::npos, line.find(installed)) << line;
            int32_t stored = ReadLe32((const unsigned char *)&image[DirectoryRecordOffset(image, (int)i) +
                                                                    ENTRY_DATA_SIZE_AT]);
            EXPECT_NE(std::string::npos, line.find(" " + std::to_string(stored) + " ")) << line;
            EXPECT_EQ(files[i].deflated, (size_t)stored < files[i].data.size()) << line;
        }
        RunResult json = RunPxpack({"--list", "out.exe", "--json"}, work.path());
        ASSERT_EQ(0u, json.exitCode) << json.err;
        bool deflate = method.asBuild == AsCompressedBuild;
        EXPECT_NE(std::string::npos,
                  json.out.find("\"installedSize\": " + std::to_string(files[3].data.size()) + ", \"deflated\": " +
                                (deflate ? "true" : "false") + ", \"compression\": " + method.json))
            << json.out;
        EXPECT_NE(std::string::npos,
                  json.out.find("\"installedSize\": 1, \"deflated\": false, \"compression\": null"))
            << json.out;
    }
}

// --compress=lzma --no-chains takes each file through the x86 branch filter where that makes its entry smaller, and
// only there: code with calls to a few functions is filtered; calls that all jump the same distance, which the filter
// would turn into as many different targets, are not, nor is text, in which it rewrites nothing. The setup file is the one
// the package writer composes from whole files, so the filter in pieces gives what it gives in one; the filtered
// entry is marked as such, and every entry checks and extracts byte for byte.
TEST(CompressedBuilder, LzmaTakesTheX86FilterWhereItMakesTheEntrySmaller)
{
    std::string sameDistance;
    while (sameDistance.size() < 60000) sameDistance += std::string("\xE8\x10\x00\x00\x00\x90\x90\x90", 8);
    // The plain stream, chosen after the filtered one was written, comes last: nothing of the longer filtered
    // stream may outlast the package's end.
    const std::vector<CompressedFile> files = {
        {"plugins:code.dll", 3, "Plugins\\code.dll", BranchBytes((1u << 20) + 1, 11), true},
        {"help:guide.htm", 2, "Help\\guide.htm", CompressibleBytes(20000, 12), true},
        {"plugins:same.dll", 3, "Plugins\\same.dll", sameDistance, true}};
    const int32_t expectedTags[] = {ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32, ENTRY_CHECKSUM_TAG_LZMA_CRC32,
                                    ENTRY_CHECKSUM_TAG_LZMA_CRC32};
    ScratchFolder work;
    RunResult run = BuildCompressed(work, files, "--compress=lzma", "--no-chains");
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("compressed: 3 of 3 files LZMA encoded (1 through the x86 branch filter); "))
        << run.out;
    std::vector<FixtureFile> expected;
    for (const CompressedFile &file : files) expected.push_back({file.category, FileName(file), file.data});
    std::string built;
    ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
    EXPECT_TRUE(built == BuildPackageImage(InstallerStub(), "Compressed", "2.0", expected, nullptr, AsLzmaBuild,
                                           SIGNING_ALIGNMENT, DEFAULT_CODE_PAGE));
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(expectedTags[i], ReadLe32((const unsigned char *)&built[ReservedFieldOffset(built, (int)i, 1)]))
            << files[i].argument;
    RunResult check = RunPxpack({"--check", "out.exe"}, work.path());
    EXPECT_EQ(0u, check.exitCode) << check.out;
    RunResult extract = RunPxpack({"--extract", "out.exe", "unpacked"}, work.path());
    ASSERT_EQ(0u, extract.exitCode) << extract.out << extract.err;
    for (const CompressedFile &file : files)
        EXPECT_TRUE(HoldsBytes(work / ("unpacked\\" + file.installPath), file.data)) << file.installPath;
}

// What --compress and --compress=lzma pack, --check verifies and --extract gives back byte for byte.
TEST(CompressedBuilder, CheckAndExtractDecompressEveryEntry)
{
    for (const Method &method : kMethods) {
        const std::string built = BuiltMixed(method).folder / "out.exe";
        ScratchFolder work;
        const std::vector<CompressedFile> files = MixedFiles();
        ASSERT_EQ(0u, BuiltMixed(method).run.exitCode) << BuiltMixed(method).run.err;
        RunResult check = RunPxpack({"--check", built}, work.path());
        EXPECT_EQ(0u, check.exitCode) << check.out;
        EXPECT_NE(std::string::npos, check.out.find("5 of 5 entries to install verified by CRC-32; names read in code "
                                                    "page 1252, recorded in the package; 0 problems"))
            << method.option << "\n" << check.out;
        RunResult extract = RunPxpack({"--extract", built, "unpacked"}, work.path());
        ASSERT_EQ(0u, extract.exitCode) << extract.out << extract.err;
        for (const CompressedFile &file : files)
            EXPECT_TRUE(HoldsBytes(work / ("unpacked\\" + file.installPath), file.data))
                << method.option << " " << file.installPath;
    }
}

// A compressed entry damaged after the build: --check names it and fails, --extract leaves its file out and writes
// the others; the stored entries are untouched by the damage.
TEST(CompressedBuilder, ReadingCommandsRefuseADamagedCompressedEntry)
{
    struct Damage {
        const char *what;
        const char *option;  // NULL: every method
        void (*apply)(std::string &image, size_t data, size_t stored);
        std::string named;  // what --check says, after the method's verb
    };
    const Damage damages[] = {
        {"a byte of the stream changed", NULL,
         [](std::string &i, size_t data, size_t stored) { i[data + stored / 2] ^= 0x5A; }, ""},
        {"a size recorded one byte larger", NULL,
         [](std::string &i, size_t data, size_t) {
             PatchLe32(i, data + DEFLATED_SIZE_AT, ReadLe32((const unsigned char *)&i[data + DEFLATED_SIZE_AT]) + 1);
         },
         " to the size it records"},
        {"the stream cut short", NULL,
         [](std::string &i, size_t, size_t stored) {
             PatchLe32(i, DirectoryRecordOffset(i, 0) + ENTRY_DATA_SIZE_AT, (int32_t)stored - 3);
         },
         ": its STREAM stream is damaged"},
        {"a dictionary above 16 MiB", "--compress=lzma",
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + LZMA_DICTIONARY_AT, 64 << 20); },
         "names LZMA settings that the installer does not decode"},
    };
    const std::vector<CompressedFile> files = MixedFiles();
    for (const Method &method : kMethods) {
        // The one build of the method, damaged anew for each case.
        ASSERT_EQ(0u, BuiltMixed(method).run.exitCode) << method.option;
        std::string pristine;
        ASSERT_EQ(1, ReadWholeFile(BuiltMixed(method).folder / "out.exe", &pristine));
        for (const Damage &damage : damages) {
            if (damage.option != NULL && std::string(damage.option) != method.option) continue;
            std::string what = std::string(method.option) + ": " + damage.what;
            ScratchFolder work;
            std::string image = pristine;
            size_t data = EntryDataPosition(image, 0);
            size_t stored = (size_t)ReadLe32((const unsigned char *)&image[DirectoryRecordOffset(image, 0) +
                                                                           ENTRY_DATA_SIZE_AT]);
            damage.apply(image, data, stored);
            ASSERT_EQ(1, WriteWholeFile(work / "out.exe", image));

            std::string named = damage.named;
            size_t streamWord = named.find("STREAM");
            if (streamWord != std::string::npos) named.replace(streamWord, 6, method.stream);
            if (damage.option == NULL && !named.empty()) named = std::string("does not ") + method.decode + named;
            RunResult check = RunPxpack({"--check", "out.exe"}, work.path());
            EXPECT_EQ(1u, check.exitCode) << what << "\n" << check.out;
            EXPECT_NE(std::string::npos, check.out.find("entry 0 'guide.htm' ")) << what << "\n" << check.out;
            EXPECT_NE(std::string::npos, check.out.find(named)) << what << "\n" << check.out;
            EXPECT_NE(std::string::npos, check.out.find("1 problem")) << what << "\n" << check.out;

            RunResult extract = RunPxpack({"--extract", "out.exe", "unpacked"}, work.path());
            EXPECT_EQ(1u, extract.exitCode) << what;
            EXPECT_FALSE(FileExists(work / ("unpacked\\" + files[0].installPath))) << what;
            for (size_t i = 1; i < files.size(); i++)
                EXPECT_TRUE(HoldsBytes(work / ("unpacked\\" + files[i].installPath), files[i].data)) << what;
        }
    }
}

// Deflated entries always carry their CRC-32, so a build cannot both deflate and leave the checksums out.
TEST(CompressedBuilder, CompressWithoutChecksumsIsAMistake)
{
    ScratchFolder work;
    RunResult run = RunPxpack({"--compress", "--no-checksums", "--stub", "stub.exe", "--out", "out.exe", "--name", "N",
                               "--version", "1", "root:a.txt"},
                              work.path());
    EXPECT_EQ(2u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("--compress cannot be combined with --no-checksums")) << run.err;
    RunResult list = RunPxpack({"--list", "s.exe", "--compress"}, work.path());
    EXPECT_EQ(2u, list.exitCode);
    EXPECT_NE(std::string::npos, list.err.find("--list cannot be combined with --compress")) << list.err;
    EXPECT_EQ(std::vector<std::string>{}, ListTree(work.path()));
}

// An installer of an earlier version takes a compressed entry for an unchecked one and would install the stream as
// the file: --compress refuses a stub that cannot inflate, --compress=lzma one that cannot decode LZMA (the version
// before it inflated but did not decode LZMA), and nothing is written; without --compress either is still taken.
TEST(CompressedBuilder, EarlierInstallerIsRefusedAsAStubForACompressedBuild)
{
    const struct {
        const char *option;
        const char *missingMark;
        const char *refusal;
    } cases[] = {
        {"--compress", kDeflatedEntriesMark, "it is an earlier installer, which cannot inflate"},
        {"--compress=lzma", kLzmaEntriesMark, "it is an earlier installer, which cannot decode what --compress=lzma"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        std::string earlier = InstallerStub();
        size_t mark = earlier.find(c.missingMark);
        ASSERT_NE(std::string::npos, mark);
        earlier[mark] = 'p';
        ASSERT_EQ(std::string::npos, earlier.find(c.missingMark));
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", earlier));
        ASSERT_EQ(1, WriteWholeFile(work / "guide.htm", CompressibleBytes(5000, 9)));
        std::vector<std::string> arguments = BuildArguments("N", "1", {"help:guide.htm"});
        arguments.insert(arguments.begin(), c.option);
        RunResult refused = RunPxpack(arguments, work.path());
        EXPECT_EQ(1u, refused.exitCode) << c.option;
        EXPECT_NE(std::string::npos, refused.err.find(c.refusal)) << refused.err;
        EXPECT_EQ((std::vector<std::string>{"guide.htm", "stub.exe"}), ListTree(work.path())) << c.option;
        EXPECT_EQ(0u, RunPxpack(BuildArguments("N", "1", {"help:guide.htm"}), work.path()).exitCode) << c.option;
    }
    // The installer before LZMA inflates: --compress still takes it.
    ScratchFolder work;
    std::string inflating = InstallerStub();
    inflating[inflating.find(kLzmaEntriesMark)] = 'p';
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", inflating));
    ASSERT_EQ(1, WriteWholeFile(work / "guide.htm", CompressibleBytes(5000, 9)));
    std::vector<std::string> arguments = BuildArguments("N", "1", {"help:guide.htm"});
    arguments.insert(arguments.begin(), "--compress");
    EXPECT_EQ(0u, RunPxpack(arguments, work.path()).exitCode);
}

// --compress takes deflate or lzma, nothing else.
TEST(CompressedBuilder, CompressNamesAKnownMethod)
{
    ScratchFolder work;
    RunResult run = RunPxpack({"--compress=xz", "--stub", "stub.exe", "--out", "out.exe", "--name", "N", "--version",
                               "1", "root:a.txt"},
                              work.path());
    EXPECT_EQ(2u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("--compress takes deflate or lzma, not 'xz'")) << run.err;
    RunResult twice = RunPxpack({"--compress", "--compress=lzma", "--stub", "stub.exe", "--out", "out.exe", "--name",
                                 "N", "--version", "1", "root:a.txt"},
                                work.path());
    EXPECT_EQ(2u, twice.exitCode);
    EXPECT_NE(std::string::npos, twice.err.find("option --compress given twice")) << twice.err;
    EXPECT_EQ(std::vector<std::string>{}, ListTree(work.path()));
}
