// The builder's build as its authors run it: setup files that hold exactly the package, the signing boundary, the
// stub, and refusals of arguments and outputs that leave nothing behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>
#include "fixtures.h"
#include "layout_folder.h"
#include "pxpack_runner.h"
#include "src/ui/globals.h"
#include "src/portable/categories.h"
#include "src/win32/install_run.h"
#include "src/portable/entry_stream.h"
#include "src/portable/executable_header.h"
#include "src/portable/package_format.h"
#include "tools/code_page.h"

namespace {

// A file of the given size that takes no disk space: only its length is ever looked at.
int MakeSparseFile(const std::string &path, int64_t size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER position;
    position.QuadPart = size;
    // Moving the pointer to size and setting the end there gives the file its length without
    // writing a byte.
    int ok = SetFilePointerEx(file, position, NULL, FILE_BEGIN) && SetEndOfFile(file);
    // The handle is closed whether or not both calls succeeded; 1 comes back only when both did.
    CloseHandle(file);
    return ok;
}

struct PackedFile {
    std::string category;     // as written on the command line
    // The category number the package must record, whatever spelling category uses.
    int32_t code;
    std::string path;         // below the work folder
    bool absolute;            // given with the folder's full path (Z:\..., a path that holds ':')
    std::string installPart;  // "=NAME" or nothing
    std::string installName;  // what the package must hold
    // Bytes written to the file; the listing's size and the expected offsets come from it too.
    size_t size;
};

struct BuildCase {
    const char *what;
    std::string name;
    std::string version;
    std::vector<PackedFile> files;
    // An out.exe is written before the build, and the build must replace it.
    bool outputExists;
};

struct RefusalCase {
    const char *what;
    std::string name;
    std::string version;
    std::vector<std::string> files;
    // 1 for refused names, files and sizes, 2 for category and file-list errors, as the cases
    // below expect.
    DWORD exitCode;
    std::string named;  // what the message must name
};

}  // namespace

// Each case is built with and without checksums, compared byte for byte with BuildPackageImage's
// reference, then listed with --list and checked with --check.
TEST(Builder, SetupFileHoldsExactlyThePackageLayoutAndListsIt)
{
    // The first case spells categories by name, by number and in capitals, gives install names
    // with and without =NAME and paths relative and absolute; the second takes every length at its
    // limit, a 255-byte install name among them, and packs x=y.txt twice.
    const BuildCase cases[] = {
        {"names, codes, default and explicit install names, a file larger than a copy chunk",
         "My Plugins", "1.2",
         {{"plugins-8bf", 5, "a.8bf", false, "", "a.8bf", 300001},
          {"help", 2, "docs\\b.chm", true, "=Sub b.chm", "Sub b.chm", 70},
          {"0", 0, "lang\\de.lng", false, "", "de.lng", 1},
          {"root", 1, "readme.txt", true, "", "readme.txt", 5},
          {"plugins", 3, "p.dll", false, "", "p.dll", 12},
          {"4", 4, "e.dll", false, "=ecw.dll", "ecw.dll", 13},
          {"PLUGINS-ECW", 4, "f.dll", false, "", "f.dll", 14}},
         false},
        {"longest name, version and install name; a path that holds '='; output replaced",
         std::string(127, 'N'), std::string(MAX_RECORDED_VERSION_LENGTH, 'V'),
         {{"1", 1, "x=y.txt", false, "=" + std::string(251, 'i') + ".txt", std::string(251, 'i') + ".txt", 3},
          {"languages", 0, "x=y.txt", false, "=xy.txt", "xy.txt", 3}},
         true},
    };
    for (const BuildCase &c : cases) {
        for (FixtureChecksums checksums : {WithChecksums, WithoutChecksums}) {
            ScratchFolder work;
            CreateDirectoryA((work / "docs").c_str(), NULL);
            CreateDirectoryA((work / "lang").c_str(), NULL);
            std::string stub = InstallerStub();
            ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", stub));
            std::vector<FixtureFile> expected;
            std::vector<std::string> fileArguments;
            unsigned seed = 1;
            for (const PackedFile &file : c.files) {
                // Both entries of x=y.txt name the same file, so it gets one seed, 99; every other
                // file takes the next seed from 1, in order.
                std::string data = PatternBytes(file.size, file.path == "x=y.txt" ? 99 : seed++);
                ASSERT_EQ(1, WriteWholeFile(work / file.path, data));
                expected.push_back({file.code, file.installName, data});
                // The argument is category:path plus the optional =NAME, with the work folder's
                // full path in front for absolute files.
                fileArguments.push_back(file.category + ":" + (file.absolute ? work.path() : "") + file.path +
                                        file.installPart);
            }
            if (c.outputExists) {
                ASSERT_EQ(1, WriteWholeFile(work / "out.exe", "previous setup"));
            }
            // Taken before the build: afterwards the tree must hold the same names plus out.exe,
            // when it was not there already.
            std::vector<std::string> before = ListTree(work.path());

            std::vector<std::string> arguments = BuildArguments(c.name, c.version, fileArguments);
            // --no-checksums goes in front of --stub; the reference then leaves the reserved
            // fields zero.
            if (checksums == WithoutChecksums) arguments.insert(arguments.begin(), "--no-checksums");
            RunResult run = RunPxpack(arguments, work.path());
            ASSERT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
            std::string built;
            ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built)) << c.what;
            // The reference is aligned to SIGNING_ALIGNMENT and records DEFAULT_CODE_PAGE, as a
            // build without those options must be.
            std::string image = BuildPackageImage(stub, c.name, c.version, expected, nullptr, checksums,
                                                  SIGNING_ALIGNMENT, DEFAULT_CODE_PAGE);
            // Read from the reference: the entries' offsets in the listing are counted from it.
            int32_t headerOffset = ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]);
            EXPECT_TRUE(built == image) << c.what << ": " << built.size() << " bytes, expected " << image.size();
            if (!c.outputExists) before.push_back("out.exe");
            // Sorted again, since out.exe was appended at the end.
            std::sort(before.begin(), before.end());
            EXPECT_EQ(before, ListTree(work.path())) << c.what << ": nothing but the output may be left";

            RunResult list = RunPxpack({"--list", "out.exe"}, work.path());
            ASSERT_EQ(0u, list.exitCode) << c.what << "\n" << list.err;
            // The listing ends each line with \r\n, so the field must match right up to the line
            // end.
            EXPECT_NE(std::string::npos, list.out.find("package:   " + c.name + "\r\n")) << list.out;
            EXPECT_NE(std::string::npos, list.out.find("version:   " + c.version + "\r\n")) << list.out;
            EXPECT_NE(std::string::npos, list.out.find("fileCount: " + std::to_string(c.files.size()))) << list.out;
            // Both modes store every file raw, so entry i starts after the header plus the sizes
            // before it, in argument order: in the first case a.8bf at headerOffset + HEADER_SIZE,
            // b.chm 300001 bytes later.
            int64_t offset = (int64_t)headerOffset + HEADER_SIZE;
            for (size_t i = 0; i < c.files.size(); i++) {
                const PackedFile &file = c.files[i];
                std::string line = ListingLine(list.out, file.installName);
                ASSERT_FALSE(line.empty()) << c.what << ": no line for " << file.installName << "\n" << list.out;
                char expectedStart[64];
                // A line starts with the category code and a space, such as "5 " for a.8bf.
                snprintf(expectedStart, sizeof expectedStart, "%d ", (int)file.code);
                EXPECT_EQ(0u, line.find(expectedStart)) << line;
                EXPECT_NE(std::string::npos, line.find(" " + std::to_string(offset) + " ")) << line;
                // The size is followed by two spaces; the checksum sits between two-space gaps as
                // eight lowercase hex digits, or as none without checksums.
                EXPECT_NE(std::string::npos, line.find(" " + std::to_string(file.size) + "  ")) << line;
                char checksum[16] = "none";
                if (checksums == WithChecksums)
                    snprintf(checksum, sizeof checksum, "%08x",
                         (unsigned)EntryCrc32(0, (const unsigned char *)expected[i].data.data(),
                                              expected[i].data.size()));
                EXPECT_NE(std::string::npos, line.find("  " + std::string(checksum) + "  ")) << line;
                offset += (int64_t)file.size;
            }
            // What the builder takes, --check takes: one rule for both.
            RunResult check = RunPxpack({"--check", "out.exe"}, work.path());
            EXPECT_EQ(0u, check.exitCode) << c.what << "\n" << check.out;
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
    const size_t shortest = InstallerStub().size();
    ASSERT_GT(shortest, 0u);
    for (size_t stubSize = shortest; stubSize < shortest + SIGNING_ALIGNMENT; stubSize++) {
        // InstallerStub pads the installer with zeros up to stubSize, so the stubs differ only in
        // their length.
        std::string stub = InstallerStub(stubSize);
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", stub));
        RunResult run = RunPxpack(BuildArguments("P", "1", {"5:a.8bf"}), work.path());
        ASSERT_EQ(0u, run.exitCode) << stubSize << "\n" << run.err;
        std::string built;
        ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
        EXPECT_EQ(0u, built.size() % SIGNING_ALIGNMENT) << "stub of " << stubSize << " bytes";
        // The stub is copied unchanged, its padding zeros included.
        EXPECT_EQ(stub, built.substr(0, stubSize));
        size_t headerOffset = (size_t)ReadLe32((const unsigned char *)&built[TrailerFieldOffset(built, TRAILER_HEADER_OFFSET_AT)]);
        // The fill is 0 to 7 zero bytes between the stub's end and the header.
        ASSERT_GE(headerOffset, stubSize);
        EXPECT_LT(headerOffset - stubSize, (size_t)SIGNING_ALIGNMENT);
        EXPECT_EQ(std::string(headerOffset - stubSize, '\0'), built.substr(stubSize, headerOffset - stubSize));
        // Nothing but the fill moved: the package itself is the unaligned one, shifted.
        std::string unaligned =
            BuildPackageImage(StubImage(headerOffset), "P", "1", {{5, "a.8bf", PatternBytes(1001, 1)}}, nullptr,
                              WithChecksums, 1, DEFAULT_CODE_PAGE);
        EXPECT_TRUE(unaligned.substr(headerOffset) == built.substr(headerOffset)) << "stub of " << stubSize << " bytes";
    }
}

TEST(Builder, RefusalsNameTheArgumentAndWriteNothing)
{
    // 256 + 4 = 260 bytes, one over 259.
    const std::string longInstallName = std::string(256, 'i') + ".8bf";
    const RefusalCase cases[] = {
        {"package name over 127 bytes", std::string(128, 'N'), "1", {"5:a.8bf"}, 1, std::string(128, 'N')},
        {"version over 87 bytes", "P", std::string(88, 'V'), {"5:a.8bf"}, 1, std::string(88, 'V')},
        {"version that leaves no room for the code page", "P", std::string(MAX_RECORDED_VERSION_LENGTH + 1, 'V'),
         {"5:a.8bf"}, 1, "is longer than 79 bytes: the version field's last 9 bytes hold its terminating zero and the "
         "package's code page"},
        {"install name over 259 bytes", "P", "1", {"5:a.8bf=" + longInstallName}, 1, longInstallName},
        {"install name too long below a drive root", "P", "1", {"5:a.8bf=" + std::string(250, 'n')}, 1,
         "too long for its category folder"},
        {"install name with ?", "P", "1", {"5:a.8bf=what?.8bf"}, 1,
         "'what?.8bf' holds one of < > : \" | ? *, which no Windows file name holds: '?' at character 5"},
        {"install name with *", "P", "1", {"5:a.8bf=star*.8bf"}, 1,
         "'star*.8bf' holds one of < > : \" | ? *, which no Windows file name holds: '*' at character 5"},
        {"install name with |", "P", "1", {"help:a.8bf=pipe|.htm"}, 1,
         "'pipe|.htm' holds one of < > : \" | ? *, which no Windows file name holds: '|' at character 5"},
        {"install name with <", "P", "1", {"help:a.8bf=a<b.htm"}, 1,
         "'a<b.htm' holds one of < > : \" | ? *, which no Windows file name holds: '<' at character 2"},
        {"install name with a control character, escaped", "P", "1", {"root:a.8bf=a\x1B[31mb"}, 1,
         "'a\\x1B[31mb' holds a control character: '\\x1B' (U+001B) at character 2"},
        {"install name ending in a dot", "P", "1", {"root:a.8bf=trail."}, 1, "'trail.' ends in a dot"},
        {"install name ending in a space", "P", "1", {"root:a.8bf=trail "}, 1, "'trail ' ends in a dot"},
        {"install name with a folder", "P", "1", {"help:a.8bf=Sub\\a.htm"}, 1, "'Sub\\a.htm' holds a folder"},
        {"device name with an extension", "P", "1", {"root:a.8bf=aux.txt"}, 1, "'aux.txt' is a device name"},
        {"COM0, a device too", "P", "1", {"root:a.8bf=com0.dll"}, 1, "'com0.dll' is a device name"},
        {"a short name's shape", "P", "1", {"3:a.8bf=LongPluginName.dll", "3:a.8bf=LONGPL~1.DLL"}, 1,
         "'LONGPL~1.DLL' has a part shaped like a short name with a ~"},
        {"a folder's short name's shape", "P", "1", {"3:a.8bf=ADOB~C1F\\Glow.8bf"}, 1,
         "'ADOB~C1F\\Glow.8bf' has a part shaped like a short name"},
        {"a category folder as a file of the root", "P", "1", {"root:a.8bf=PLUGINS"}, 1,
         "'PLUGINS' is a category folder"},
        {"a category folder as a file of Plugins", "P", "1", {"plugins:a.8bf=Adobe 8bf"}, 1,
         "'Adobe 8bf' is a category folder"},
        {"two names Windows takes for one file", "P", "1", {"5:a.8bf=Glow.8bf", "5:a.8bf=GLOW.8BF"}, 1,
         "installs to the same file as '5:a.8bf=Glow.8bf' (Windows takes both names for one file)"},
        {"the same name twice", "P", "1", {"5:a.8bf", "5:a.8bf"}, 1,
         "installs to the same file as '5:a.8bf' (the same name twice)"},
        {"install name leaving by ..", "P", "1", {"5:a.8bf", "help:a.8bf=..\\a.8bf"}, 1, "..\\a.8bf"},
        {"install name leaving deeper down", "P", "1", {"help:a.8bf=Sub\\..\\..\\a.8bf"}, 1, "Sub\\..\\..\\a.8bf"},
        {"rooted install name", "P", "1", {"root:a.8bf=\\Windows\\a.8bf"}, 1, "\\Windows\\a.8bf"},
        {"install name with a drive", "P", "1", {"root:a.8bf=C:a.8bf"}, 1,
         "'C:a.8bf' holds one of < > : \" | ? *, which no Windows file name holds: ':' at character 2"},
        {"install name with a stream colon", "P", "1", {"root:a.8bf=a.8bf:hidden"}, 1, "':' at character 6"},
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
    // One folder serves every case; each case must leave it as it found it, so the next one starts
    // from the same tree.
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", PatternBytes(100, 1)));
    ASSERT_EQ(1, WriteWholeFile(work / "empty.txt", ""));
    ASSERT_TRUE(CreateDirectoryA((work / "sub").c_str(), NULL));
    // 1,100,000,000 bytes each: one alone fits, but both together, 2,200,000,000, pass 2^31 - 1 =
    // 2,147,483,647.
    ASSERT_EQ(1, MakeSparseFile(work / "big1.8bf", 1100000000));
    ASSERT_EQ(1, MakeSparseFile(work / "big2.8bf", 1100000000));
    // Exactly 2^31 bytes, the smallest size refused on its own.
    ASSERT_EQ(1, MakeSparseFile(work / "huge.8bf", (int64_t)1 << 31));
    // 2^32 + 100 bytes: the low 32 bits read 100, so a size cut to 32 bits would look small; it
    // must still be refused as 2 GiB.
    ASSERT_EQ(1, MakeSparseFile(work / "wraps.8bf", ((int64_t)1 << 32) + 100));
    for (const RefusalCase &c : cases) {
        for (int outputExists = 0; outputExists < 2; outputExists++) {
            // Removed first, so the round without an output starts with none even after the round
            // that wrote one.
            DeleteFileA((work / "out.exe").c_str());
            if (outputExists) {
                ASSERT_EQ(1, WriteWholeFile(work / "out.exe", "previous setup"));
            }
            std::vector<std::string> before = ListTree(work.path());
            RunResult run = RunPxpack(BuildArguments(c.name, c.version, c.files), work.path());
            EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.err;
            EXPECT_NE(std::string::npos, run.err.find(c.named)) << c.what << ": " << run.err;
            // Every message starts the error output with the program's name.
            EXPECT_EQ(0u, run.err.find("pxpack: ")) << c.what << ": " << run.err;
            // Neither a partial output nor any other file may appear, and no file may be removed.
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
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", "bytes"));
    std::vector<std::string> arguments = BuildArguments("P", "1", {"5:a.8bf"});
    // arguments[3] is the value after --out: a folder path that does not exist below the work
    // folder.
    arguments[3] = "no\\such\\folder\\out.exe";
    std::vector<std::string> before = ListTree(work.path());
    RunResult run = RunPxpack(arguments, work.path());
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("no\\such\\folder\\out.exe")) << run.err;
    // No partial output or other file is left in the work folder.
    EXPECT_EQ(before, ListTree(work.path()));
}

TEST(Builder, PlanRefusesSetupFilesOf2GiBOrMore)
{
    // stub + header + one entry's bytes + its 25-byte record + trailer, ending exactly at 2^31 - 1 or one past.
    const int64_t stub = 1000;
    // fits is the largest single entry: with it, stub, header, the record, the name "a" and the
    // trailer sum to INT32_MAX exactly.
    const int64_t fits = INT32_MAX - (stub + HEADER_SIZE + DIRECTORY_ENTRY_FIXED_SIZE + 1 + TRAILER_SIZE);
    PackagePlan plan;
    std::string error;
    ASSERT_EQ(1, PlanPackage(stub, "P", "1", {{5, "a", fits}}, &plan, &error)) << error;
    EXPECT_EQ((int64_t)INT32_MAX, plan.totalSize);
    // One byte more ends one past 2^31 - 1 and is refused.
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits + 1}}, &plan, &error));
    EXPECT_NE(std::string::npos, error.find("2 GiB")) << error;
    // The two sizes sum to at least fits + 1 and a second record is added, so the total passes
    // INT32_MAX though neither entry alone comes near it.
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits / 2}, {5, "b", fits / 2 + 2}}, &plan, &error));
    // 2^31 - 1 is no multiple of 8: an aligned file must stop 7 bytes short of it, fill included.
    ASSERT_EQ(1, PlanPackage(stub, "P", "1", {{5, "a", fits - 7}}, &plan, &error, true, SIGNING_ALIGNMENT)) << error;
    EXPECT_EQ((int64_t)INT32_MAX - 7, plan.totalSize);
    // fits - 6 ends at 2,147,483,641, and its fill of 7 bytes would reach 2^31, which is refused.
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits - 6}}, &plan, &error, true, SIGNING_ALIGNMENT));
    EXPECT_NE(std::string::npos, error.find("2 GiB")) << error;
}

// A stub is the installer as built: anything else would give a setup file that does not install, or one whose
// signature is broken. Each is refused with one line and nothing is written.
TEST(Builder, StubsThatAreNotTheUnsignedInstallerAreRefused)
{
    // Padded to the next multiple of 8, then a 64-byte table named by the security directory, as
    // signing does.
    std::string signedStub = InstallerStub();
    AppendCertificateTable(signedStub, (SIGNING_ALIGNMENT - signedStub.size() % SIGNING_ALIGNMENT) % SIGNING_ALIGNMENT,
                           64);
    std::string elf = "\x7f" "ELF" + PatternBytes(5000, 3);
    const struct {
        const char *what;
        std::string bytes;
        const char *said;
    } cases[] = {
        {"a text file", "This is not a program.\n", "it is not a Windows program"},
        {"a Linux program", elf, "it is not a Windows program"},
        {"MZ and nothing more", StubImage(), "it is not a Windows program"},
        {"a program without resources", ProgramHeaderStub(4096, PE32_OPTIONAL_MAGIC), "it carries no resources"},
        {"a signed installer", signedStub, "it is signed; a signature over the stub breaks"},
        {"an installer that carries a package", BuildPackageImage(InstallerStub(), "P", "1", {{5, "a.8bf", "x"}}),
         "it already carries a package"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", c.bytes)) << c.what;
        ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", "bytes"));
        std::vector<std::string> before = ListTree(work.path());
        RunResult run = RunPxpack(BuildArguments("P", "1", {"5:a.8bf"}), work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what << "\n" << run.err;
        // Each refusal is a single line on the error output.
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find("stub 'stub.exe' refused: " + std::string(c.said)))
            << c.what << ": " << run.err;
        EXPECT_EQ(before, ListTree(work.path())) << c.what;
    }
    // The 64-bit installer of the tests is taken, with a note.
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", "bytes"));
    RunResult run = RunPxpack(BuildArguments("P", "1", {"5:a.8bf"}), work.path());
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // On the error output with every other note, so that the results on standard output stay the build's own.
    EXPECT_EQ(0u, run.stubNote.find("pxpack: note: stub 'stub.exe' is a 64-bit program; the setup file runs only on "
                                    "64-bit Windows"))
        << run.stubNote;
    // RunPxpack moves the note out of err into stubNote; standard output must not mention the
    // width at all.
    EXPECT_EQ(std::string::npos, run.out.find("64-bit")) << run.out;
}

// --out never destroys or moves anything: not the stub, not a file being packed, not a folder, and nothing inside the
// folder being packed (the next build would pack the setup file). Every byte of the tree stays as it was.
TEST(Builder, OutputThatWouldTakeSomethingsPlaceIsRefused)
{
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        const char *said;
    } cases[] = {
        {"the stub", {"--out", "stub.exe", "5:a.8bf"}, "'stub.exe': it is the stub"},
        {"the stub by another spelling", {"--out", ".\\STUB.EXE", "5:a.8bf"}, "it is the stub"},
        {"a file being packed", {"--out", "a.8bf", "5:a.8bf"}, "it is the file of '5:a.8bf'"},
        {"an empty folder", {"--out", "empty", "5:a.8bf"}, "'empty': it is a folder"},
        {"a folder with files", {"--out", "full", "5:a.8bf"}, "'full': it is a folder"},
        {"inside the folder packed", {"--out", "staging\\Setup.exe", "--from", "staging"},
         "it lies inside the folder 'staging' that is packed"},
        {"deeper inside the folder packed", {"--out", "staging\\Help\\Setup.exe", "--from", "staging"},
         "it lies inside the folder"},
    };
    // One tree serves every case: each refusal must leave it, and the bytes checked below, exactly
    // as set up.
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", PatternBytes(100, 1)));
    ASSERT_TRUE(CreateDirectoryA((work / "empty").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((work / "full").c_str(), NULL));
    ASSERT_EQ(1, WriteWholeFile(work / "full\\kept.txt", "kept"));
    // A staging folder with a root file and one below Help, packed by --from in the last two
    // cases.
    ASSERT_TRUE(WriteLayout(work / "staging\\", {{"readme.txt", 1, "readme.txt", "read me"},
                                                  {"Help\\a.htm", 2, "Help\\a.htm", "help"}}));
    for (const auto &c : cases) {
        std::vector<std::string> before = ListTree(work.path());
        // No --out here: each case supplies its own, followed by a file argument or by --from.
        std::vector<std::string> arguments = {"--stub", "stub.exe", "--name", "P", "--version", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult run = RunPxpack(arguments, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.what << ": " << run.err;
        EXPECT_EQ(before, ListTree(work.path())) << c.what << ": a file was left, moved or removed";
        // The names alone would miss an output written over an existing file, so the stub, the
        // packed file and the folder's file are compared byte for byte as well.
        EXPECT_TRUE(HoldsBytes(work / "stub.exe", InstallerStub())) << c.what;
        EXPECT_TRUE(HoldsBytes(work / "a.8bf", PatternBytes(100, 1))) << c.what;
        EXPECT_TRUE(HoldsBytes(work / "full\\kept.txt", "kept")) << c.what;
    }
}
