// The package builder as its users run it: built setup files, refusals that leave nothing behind, listings, checks.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/package/entry_stream.h"
#include "src/package/package_format.h"

namespace {

std::string PxpackPath()
{
    return WindowsPathOf(PX_PXPACK_PATH);
}

// Quotes one argument so that the run-time library's command-line parser gives it back unchanged.
std::string QuoteArgument(const std::string &argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

struct RunResult {
    DWORD exitCode;
    std::string out;
    std::string err;
};

HANDLE InheritableFile(const std::string &path)
{
    SECURITY_ATTRIBUTES security = {sizeof security, NULL, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

// Runs the builder in folder with the given arguments and collects its exit code and both outputs.
RunResult RunPxpack(const std::vector<std::string> &arguments, const std::string &folder)
{
    ScratchFolder capture;
    std::string commandLine = QuoteArgument(PxpackPath());
    for (const std::string &argument : arguments) commandLine += " " + QuoteArgument(argument);
    HANDLE out = InheritableFile(capture / "out.txt");
    HANDLE err = InheritableFile(capture / "err.txt");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    RunResult result = {0xFFFFFFFFu, "", ""};
    if (CreateProcessA(NULL, mutableLine.data(), NULL, NULL, TRUE, 0, NULL, folder.c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        result.err = "CreateProcessA failed for " + commandLine;
    }
    CloseHandle(out);
    CloseHandle(err);
    ReadWholeFile(capture / "out.txt", &result.out);
    std::string err_text;
    if (ReadWholeFile(capture / "err.txt", &err_text)) result.err += err_text;
    return result;
}

// A file of the given size that takes no disk space: only its length is ever looked at.
int MakeSparseFile(const std::string &path, int64_t size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER position;
    position.QuadPart = size;
    int ok = SetFilePointerEx(file, position, NULL, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

std::vector<std::string> BuildArguments(const std::string &name, const std::string &version,
                                        const std::vector<std::string> &files)
{
    std::vector<std::string> arguments = {"--stub", "stub.exe", "--out", "out.exe", "--name", name,
                                          "--version", version};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
}

// The line of a listing that ends with the given entry name.
std::string ListingLine(const std::string &listing, const std::string &name)
{
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= name.size() + 2 && line.compare(line.size() - name.size() - 2, std::string::npos,
                                                           "  " + name) == 0)
            return line;
        start = end + 1;
    }
    return std::string();
}

struct PackedFile {
    std::string category;     // as written on the command line
    int32_t code;
    std::string path;         // below the work folder
    bool absolute;            // given with the folder's full path (Z:\..., a path that holds ':')
    std::string installPart;  // "=NAME" or nothing
    std::string installName;  // what the package must hold
    size_t size;
};

struct BuildCase {
    const char *what;
    std::string name;
    std::string version;
    std::vector<PackedFile> files;
    bool outputExists;
};

}  // namespace

TEST(Builder, SetupFileHoldsExactlyThePackageLayoutAndListsIt)
{
    const BuildCase cases[] = {
        {"names, codes, default and explicit install names, a file larger than a copy chunk",
         "My Plugins", "1.2",
         {{"plugins-8bf", 5, "a.8bf", false, "", "a.8bf", 300001},
          {"help", 2, "docs\\b.chm", true, "=Sub\\b.chm", "Sub\\b.chm", 70},
          {"0", 0, "lang\\de.lng", false, "", "de.lng", 1},
          {"root", 1, "readme.txt", true, "", "readme.txt", 5},
          {"plugins", 3, "p.dll", false, "", "p.dll", 12},
          {"4", 4, "e.dll", false, "=ecw.dll", "ecw.dll", 13},
          {"PLUGINS-ECW", 4, "f.dll", false, "", "f.dll", 14}},
         false},
        {"longest name, version and install name; a path that holds '='; output replaced",
         std::string(127, 'N'), std::string(87, 'V'),
         {{"1", 1, "x=y.txt", false, "=" + std::string(255, 'i') + ".txt", std::string(255, 'i') + ".txt", 3},
          {"languages", 0, "x=y.txt", false, "=xy.txt", "xy.txt", 3}},
         true},
    };
    for (const BuildCase &c : cases) {
        for (FixtureChecksums checksums : {WithChecksums, WithoutChecksums}) {
            ScratchFolder work;
            CreateDirectoryA((work / "docs").c_str(), NULL);
            CreateDirectoryA((work / "lang").c_str(), NULL);
            std::string stub = StubImage(5000);
            ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", stub));
            std::vector<FixtureFile> expected;
            std::vector<std::string> fileArguments;
            unsigned seed = 1;
            for (const PackedFile &file : c.files) {
                std::string data = PatternBytes(file.size, file.path == "x=y.txt" ? 99 : seed++);
                ASSERT_EQ(1, WriteWholeFile(work / file.path, data));
                expected.push_back({file.code, file.installName, data});
                fileArguments.push_back(file.category + ":" + (file.absolute ? work.path() : "") + file.path +
                                        file.installPart);
            }
            if (c.outputExists) {
                ASSERT_EQ(1, WriteWholeFile(work / "out.exe", "previous setup"));
            }
            std::vector<std::string> before = ListTree(work.path());

            std::vector<std::string> arguments = BuildArguments(c.name, c.version, fileArguments);
            if (checksums == WithoutChecksums) arguments.insert(arguments.begin(), "--no-checksums");
            RunResult run = RunPxpack(arguments, work.path());
            ASSERT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
            std::string built;
            ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built)) << c.what;
            std::string image = BuildPackageImage(stub, c.name, c.version, expected, nullptr, checksums,
                                                  SIGNING_ALIGNMENT);
            int32_t headerOffset = ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]);
            EXPECT_TRUE(built == image) << c.what << ": " << built.size() << " bytes, expected " << image.size();
            if (!c.outputExists) before.push_back("out.exe");
            std::sort(before.begin(), before.end());
            EXPECT_EQ(before, ListTree(work.path())) << c.what << ": nothing but the output may be left";

            RunResult list = RunPxpack({"--list", "out.exe"}, work.path());
            ASSERT_EQ(0u, list.exitCode) << c.what << "\n" << list.err;
            EXPECT_NE(std::string::npos, list.out.find("package:   " + c.name + "\r\n")) << list.out;
            EXPECT_NE(std::string::npos, list.out.find("version:   " + c.version + "\r\n")) << list.out;
            EXPECT_NE(std::string::npos, list.out.find("fileCount: " + std::to_string(c.files.size()))) << list.out;
            int64_t offset = (int64_t)headerOffset + HEADER_SIZE;
            for (size_t i = 0; i < c.files.size(); i++) {
                const PackedFile &file = c.files[i];
                std::string line = ListingLine(list.out, file.installName);
                ASSERT_FALSE(line.empty()) << c.what << ": no line for " << file.installName << "\n" << list.out;
                char expectedStart[64];
                snprintf(expectedStart, sizeof expectedStart, "%d ", (int)file.code);
                EXPECT_EQ(0u, line.find(expectedStart)) << line;
                EXPECT_NE(std::string::npos, line.find(" " + std::to_string(offset) + " ")) << line;
                EXPECT_NE(std::string::npos, line.find(" " + std::to_string(file.size) + "  ")) << line;
                char checksum[16] = "none";
                if (checksums == WithChecksums)
                    snprintf(checksum, sizeof checksum, "%08x",
                         (unsigned)EntryCrc32(0, (const unsigned char *)expected[i].data.data(),
                                              expected[i].data.size()));
                EXPECT_NE(std::string::npos, line.find("  " + std::string(checksum) + "  ")) << line;
                offset += (int64_t)file.size;
            }
        }
    }
}

// Code signing pads the file to a multiple of 8 bytes before it appends its table; a setup file that already
// ends there is signed without a byte added. The fill sits between the stub and the header.
TEST(Builder, SetupFileEndsOnTheSigningBoundaryWithZerosAfterTheStub)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", PatternBytes(1001, 1)));
    // Eight stub sizes in a row need every fill from 0 to 7 bytes.
    for (size_t stubSize = 4096; stubSize < 4096 + SIGNING_ALIGNMENT; stubSize++) {
        std::string stub = StubImage(stubSize);
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", stub));
        RunResult run = RunPxpack(BuildArguments("P", "1", {"5:a.8bf"}), work.path());
        ASSERT_EQ(0u, run.exitCode) << stubSize << "\n" << run.err;
        std::string built;
        ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
        EXPECT_EQ(0u, built.size() % SIGNING_ALIGNMENT) << "stub of " << stubSize << " bytes";
        EXPECT_EQ(stub, built.substr(0, stubSize));
        size_t headerOffset = (size_t)ReadLe32((const unsigned char *)&built[TrailerFieldOffset(built, TRAILER_HEADER_OFFSET_AT)]);
        ASSERT_GE(headerOffset, stubSize);
        EXPECT_LT(headerOffset - stubSize, (size_t)SIGNING_ALIGNMENT);
        EXPECT_EQ(std::string(headerOffset - stubSize, '\0'), built.substr(stubSize, headerOffset - stubSize));
        // Nothing but the fill moved: the package itself is the unaligned one, shifted.
        std::string unaligned =
            BuildPackageImage(StubImage(headerOffset), "P", "1", {{5, "a.8bf", PatternBytes(1001, 1)}}, nullptr,
                              WithChecksums);
        EXPECT_TRUE(unaligned.substr(headerOffset) == built.substr(headerOffset)) << "stub of " << stubSize << " bytes";
    }
}

TEST(Builder, ListingNamesTheCategories)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1", {{5, "a.8bf", "x"},
                                                                                           {0, "de.lng", "y"}})));
    RunResult list = RunPxpack({"--list", "s.exe"}, work.path());
    ASSERT_EQ(0u, list.exitCode) << list.err;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "a.8bf").find("plugins-8bf")) << list.out;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "de.lng").find("languages")) << list.out;
}

struct RefusalCase {
    const char *what;
    std::string name;
    std::string version;
    std::vector<std::string> files;
    DWORD exitCode;
    std::string named;  // what the message must name
};

TEST(Builder, RefusalsNameTheArgumentAndWriteNothing)
{
    const std::string longInstallName = std::string(256, 'i') + ".8bf";
    const RefusalCase cases[] = {
        {"package name over 127 bytes", std::string(128, 'N'), "1", {"5:a.8bf"}, 1, std::string(128, 'N')},
        {"version over 87 bytes", "P", std::string(88, 'V'), {"5:a.8bf"}, 1, std::string(88, 'V')},
        {"install name over 259 bytes", "P", "1", {"5:a.8bf=" + longInstallName}, 1, longInstallName},
        {"install name leaving by ..", "P", "1", {"5:a.8bf", "help:a.8bf=..\\a.8bf"}, 1, "..\\a.8bf"},
        {"install name leaving deeper down", "P", "1", {"help:a.8bf=Sub\\..\\..\\a.8bf"}, 1, "Sub\\..\\..\\a.8bf"},
        {"rooted install name", "P", "1", {"root:a.8bf=\\Windows\\a.8bf"}, 1, "\\Windows\\a.8bf"},
        {"install name with a drive", "P", "1", {"root:a.8bf=C:a.8bf"}, 1, "C:a.8bf"},
        {"install name with a stream colon", "P", "1", {"root:a.8bf=a.8bf:hidden"}, 1, "a.8bf:hidden"},
        {"empty install name", "P", "1", {"root:a.8bf="}, 1, "install name ''"},
        {"missing file", "P", "1", {"5:a.8bf", "5:missing.8bf"}, 1, "missing.8bf"},
        {"a folder as a file", "P", "1", {"5:sub"}, 1, "sub"},
        {"empty file, which the installer would count as not installed", "P", "1", {"root:empty.txt"}, 1,
         "empty.txt"},
        {"setup file of 2 GiB or more", "P", "1", {"5:big1.8bf", "5:big2.8bf"}, 1, "2 GiB"},
        {"file of 2 GiB", "P", "1", {"5:huge.8bf"}, 1, "'huge.8bf' of '5:huge.8bf' is 2 GiB or larger"},
        {"file whose size wraps past 4 GiB", "P", "1", {"5:wraps.8bf"}, 1, "'wraps.8bf' of '5:wraps.8bf' is 2 GiB"},
        {"unknown category", "P", "1", {"scripts:a.8bf"}, 2, "scripts"},
        {"code outside the table", "P", "1", {"6:a.8bf"}, 2, "'6'"},
        {"no category", "P", "1", {"a.8bf"}, 2, "a.8bf"},
        {"no files", "P", "1", {}, 2, "no files"},
    };
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", StubImage()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", PatternBytes(100, 1)));
    ASSERT_EQ(1, WriteWholeFile(work / "empty.txt", ""));
    ASSERT_TRUE(CreateDirectoryA((work / "sub").c_str(), NULL));
    ASSERT_EQ(1, MakeSparseFile(work / "big1.8bf", 1100000000));
    ASSERT_EQ(1, MakeSparseFile(work / "big2.8bf", 1100000000));
    ASSERT_EQ(1, MakeSparseFile(work / "huge.8bf", (int64_t)1 << 31));
    ASSERT_EQ(1, MakeSparseFile(work / "wraps.8bf", ((int64_t)1 << 32) + 100));
    for (const RefusalCase &c : cases) {
        for (int outputExists = 0; outputExists < 2; outputExists++) {
            DeleteFileA((work / "out.exe").c_str());
            if (outputExists) {
                ASSERT_EQ(1, WriteWholeFile(work / "out.exe", "previous setup"));
            }
            std::vector<std::string> before = ListTree(work.path());
            RunResult run = RunPxpack(BuildArguments(c.name, c.version, c.files), work.path());
            EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.err;
            EXPECT_NE(std::string::npos, run.err.find(c.named)) << c.what << ": " << run.err;
            EXPECT_EQ(0u, run.err.find("pxpack: ")) << c.what << ": " << run.err;
            EXPECT_EQ(before, ListTree(work.path())) << c.what << ": a file was left or removed";
            std::string output;
            if (outputExists) {
                ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &output)) << c.what;
                EXPECT_EQ("previous setup", output) << c.what;
            }
        }
    }
}

TEST(Builder, OutputThatCannotBeWrittenLeavesNothing)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", StubImage()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", "bytes"));
    std::vector<std::string> arguments = BuildArguments("P", "1", {"5:a.8bf"});
    arguments[3] = "no\\such\\folder\\out.exe";
    std::vector<std::string> before = ListTree(work.path());
    RunResult run = RunPxpack(arguments, work.path());
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("no\\such\\folder\\out.exe")) << run.err;
    EXPECT_EQ(before, ListTree(work.path()));
}

TEST(Builder, ListingRefusesFilesWithoutAGoodPackage)
{
    std::string image = BuildPackageImage(StubImage(), "P", "1", {{5, "a.8bf", "abc"}});
    std::string damaged = image;
    PatchLe32(damaged, DirectoryRecordOffset(damaged, 0) + ENTRY_DATA_SIZE_AT, (int32_t)damaged.size());
    std::string otherVersion = image;
    PatchBytes(otherVersion, TrailerFieldOffset(otherVersion, TRAILER_VERSION_AT), "2.0");
    const struct {
        const char *what;
        const char *content;  // nullptr: no file at all
        std::string bytes;
        const char *said;
    } cases[] = {
        {"stub without a package", "", StubImage() + std::string(TRAILER_SIZE, '\0'), "holds no package"},
        {"file shorter than a trailer", "", "MZ", "holds no package"},
        {"entry past the end of the file", "", damaged, "damaged"},
        {"other format version", "", otherVersion, "format version"},
        {"no such file", nullptr, "", "cannot read"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        if (c.content) {
            ASSERT_EQ(1, WriteWholeFile(work / "s.exe", c.bytes));
        }
        RunResult run = RunPxpack({"--list", "s.exe"}, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what;
        EXPECT_NE(std::string::npos, run.err.find("s.exe")) << c.what << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.what << ": " << run.err;
        EXPECT_EQ("", run.out) << c.what;
    }
}

TEST(Builder, CommandLineMistakesGiveUsageAndExitTwo)
{
    const struct {
        std::vector<std::string> arguments;
        const char *named;
    } cases[] = {
        {{}, "nothing to do"},
        {{"--bogus"}, "--bogus"},
        {{"--version"}, "--version"},
        {{"--stub", "s.exe", "--out", "o.exe", "--name", "N", "--version", "1", "--name", "M", "5:a"}, "--name"},
        {{"--stub", "s.exe", "--name", "N", "--version", "1", "5:a"}, "--out"},
        {{"--list", "s.exe", "--out", "o.exe"}, "--out"},
        {{"--list", "s.exe", "t.exe"}, "t.exe"},
        {{"--check", "s.exe", "--list", "t.exe"}, "--list"},
        {{"--check", "s.exe", "--no-checksums"}, "--no-checksums"},
        {{"--check"}, "--check"},
    };
    ScratchFolder work;
    for (const auto &c : cases) {
        RunResult run = RunPxpack(c.arguments, work.path());
        EXPECT_EQ(2u, run.exitCode) << c.named;
        EXPECT_NE(std::string::npos, run.err.find(c.named)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("usage: pxpack")) << run.err;
        EXPECT_EQ("", run.out) << c.named;
    }
    RunResult help = RunPxpack({"--help"}, work.path());
    EXPECT_EQ(0u, help.exitCode);
    EXPECT_EQ(0u, help.out.find("usage: pxpack")) << help.out;
    EXPECT_EQ("", help.err);
}

TEST(Builder, PlanRefusesSetupFilesOf2GiBOrMore)
{
    // stub + header + one entry's bytes + its 25-byte record + trailer, ending exactly at 2^31 - 1 or one past.
    const int64_t stub = 1000;
    const int64_t fits = INT32_MAX - (stub + HEADER_SIZE + DIRECTORY_ENTRY_FIXED_SIZE + 1 + TRAILER_SIZE);
    PackagePlan plan;
    std::string error;
    ASSERT_EQ(1, PlanPackage(stub, "P", "1", {{5, "a", fits}}, &plan, &error)) << error;
    EXPECT_EQ((int64_t)INT32_MAX, plan.totalSize);
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits + 1}}, &plan, &error));
    EXPECT_NE(std::string::npos, error.find("2 GiB")) << error;
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits / 2}, {5, "b", fits / 2 + 2}}, &plan, &error));
    // 2^31 - 1 is no multiple of 8: an aligned file must stop 7 bytes short of it, fill included.
    ASSERT_EQ(1, PlanPackage(stub, "P", "1", {{5, "a", fits - 7}}, &plan, &error, true, SIGNING_ALIGNMENT)) << error;
    EXPECT_EQ((int64_t)INT32_MAX - 7, plan.totalSize);
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits - 6}}, &plan, &error, true, SIGNING_ALIGNMENT));
    EXPECT_NE(std::string::npos, error.find("2 GiB")) << error;
}

// --check reads the setup file with the installer's own reader, name rules and checksum: one line per problem
// and exit status 1 whenever the installer would refuse the file or an entry; a summary line ends every report.
TEST(Builder, CheckReportsWhatTheInstallerWouldRefuse)
{
    const std::vector<FixtureFile> good = {{5, "a.8bf", PatternBytes(3000, 1)}, {2, "b.chm", PatternBytes(200, 2)},
                                           {1, "readme.txt", "read me"}};
    auto build = [](const std::vector<FixtureFile> &files, FixtureChecksums checksums = WithChecksums) {
        return BuildPackageImage(StubImage(), "P", "1", files, nullptr, checksums);
    };
    auto flipped = [](std::string image, int index) {
        image[EntryDataPosition(image, index) + 3] ^= 1;
        return image;
    };
    auto setFileCount = [](std::string &image, int32_t fileCount) {
        PatchLe32(image, (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]), fileCount);
    };
    std::string cutShort = build(good);
    PatchLe32(cutShort, DirectoryRecordOffset(cutShort, 1) + ENTRY_DATA_SIZE_AT, (int32_t)cutShort.size());
    std::string otherVersion = build(good);
    PatchBytes(otherVersion, TrailerFieldOffset(otherVersion, TRAILER_VERSION_AT), "2.0");
    std::string emptyEntry = build(good);
    PatchLe32(emptyEntry, DirectoryRecordOffset(emptyEntry, 2) + ENTRY_DATA_SIZE_AT, 0);
    std::string negativeCount = build(good);
    setFileCount(negativeCount, -1);
    // A damaged entry after fileCount is never installed, so it is no problem.
    std::string lateDamage = flipped(build(good), 2);
    setFileCount(lateDamage, 2);

    const struct {
        const char *what;
        std::string image;
        DWORD exitCode;
        std::vector<std::string> problems; // what each problem line says, in order
        bool fileRefused = false;          // the reader refuses the file: its one line, no summary
    } cases[] = {
        {"good file", build(good), 0, {}},
        {"good file without checksums", build(good, WithoutChecksums), 0, {}},
        {"a byte changed in a checksummed entry", flipped(build(good), 1), 1, {"entry 1 'b.chm' does not match"}},
        {"a byte changed in an entry without a checksum", flipped(build(good, WithoutChecksums), 1), 0, {}},
        {"two entries damaged", flipped(flipped(build(good), 0), 2), 1,
         {"entry 0 'a.8bf' does not match", "entry 2 'readme.txt' does not match"}},
        {"damaged entry after fileCount", lateDamage, 0, {}},
        {"entry past the end of the file", cutShort, 1, {"damaged package; the installer refuses it"}, true},
        {"other format version", otherVersion, 1, {"another format version (not 1.0); the installer refuses it"}, true},
        {"no package", StubImage() + std::string(TRAILER_SIZE, '\0'), 1,
         {"holds no package; the installer refuses it"}, true},
        {"escaping name", build({{1, "ok.txt", "x"}, {2, "..\\..\\evil.dll", "evil"}}), 1,
         {"entry 1 '..\\..\\evil.dll' has a name that would leave its category folder"}},
        {"device name", build({{3, "COM1.dll", "x"}}), 1, {"entry 0 'COM1.dll' has a name that would leave"}},
        {"name too long for its category folder", build({{5, std::string(250, 'n'), "x"}}), 1,
         {"too long for its category folder"}},
        {"empty entry", emptyEntry, 1, {"entry 2 'readme.txt' is empty"}},
        {"negative fileCount", negativeCount, 1, {"fileCount -1 is negative"}},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", c.image)) << c.what;
        RunResult run = RunPxpack({"--check", "s.exe"}, work.path());
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.out << run.err;
        std::vector<std::string> lines;
        for (size_t start = 0; start < run.out.size();) {
            size_t end = run.out.find("\r\n", start);
            if (end == std::string::npos) end = run.out.size();
            lines.push_back(run.out.substr(start, end - start));
            start = end + 2;
        }
        ASSERT_EQ(c.problems.size() + (c.fileRefused ? 0 : 1), lines.size()) << c.what << "\n" << run.out;
        for (size_t i = 0; i < c.problems.size(); i++) {
            EXPECT_EQ(0u, lines[i].find("s.exe: ")) << c.what << ": " << lines[i];
            EXPECT_NE(std::string::npos, lines[i].find(c.problems[i])) << c.what << ": " << lines[i];
        }
        if (!c.fileRefused) {
            std::string problems =
                std::to_string(c.problems.size()) + (c.problems.size() == 1 ? " problem" : " problems");
            EXPECT_NE(std::string::npos, lines.back().find(problems)) << c.what << ": " << lines.back();
        }
        EXPECT_EQ("", run.err) << c.what;
    }
}
