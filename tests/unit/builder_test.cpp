// The package builder as its users run it: built setup files, refusals that leave nothing behind, listings, checks,
// folders packed and setup files extracted.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>
#include "fixtures.h"
#include "pxpack_runner.h"
#include "src/ui/globals.h"
#include "src/portable/categories.h"
#include "src/win32/install_run.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_format.h"

namespace {

// A file of the given size that takes no disk space: only its length is ever looked at.
int MakeSparseFile(const std::string &path, int64_t size)
{
    // CREATE_ALWAYS replaces any earlier file of that name, so a rerun starts again from a
    // zero-length file; share mode 0 keeps other openers out until the handle is closed.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER position;
    position.QuadPart = size;
    // Moving the pointer past the end and calling SetEndOfFile sets the length without writing a
    // byte. The result is 1 only when both calls succeed, and the handle is closed either way.
    int ok = SetFilePointerEx(file, position, NULL, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

// One file of a build case: how it is named on the command line and what record the built package
// must hold for it.
struct PackedFile {
    std::string category;     // as written on the command line
    // The category code the package must record for the category text, whatever spelling that text
    // has; for example "plugins-8bf" gives 5, and both "4" and "PLUGINS-ECW" give 4.
    int32_t code;
    std::string path;         // below the work folder
    bool absolute;            // given with the folder's full path (Z:\..., a path that holds ':')
    std::string installPart;  // "=NAME" or nothing
    std::string installName;  // what the package must hold
    // Length in bytes of the pattern data written for the file, and the size the listing must show
    // for its entry.
    size_t size;
};

// One build to run, first with checksums and then without; what labels each failure message.
struct BuildCase {
    const char *what;
    std::string name;
    std::string version;
    std::vector<PackedFile> files;
    // When true, out.exe is written with other bytes before the run, so that a build that appends
    // to the file or leaves part of it would not equal the expected image.
    bool outputExists;
};

// Arguments given as UTF-8, handed over as wide text, as an author's shell hands over names in any script.
RunResult RunPxpackWide(const std::vector<std::string> &arguments, const std::string &folder)
{
    return RunPxpackIn(arguments, folder, CP_UTF8);
}

// The names of a folder as Windows shows them, wide.
std::vector<std::wstring> WideNamesIn(const std::string &folder)
{
    // Returns an empty list when the folder cannot be searched, so a missing category folder shows
    // up as a failed comparison rather than an error.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The "\*" pattern matches every entry; the wide call returns names as stored, without any
    // conversion to the ANSI code page.
    HANDLE search = FindFirstFileW((WideFromUtf8(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // "." and ".." are left out, so only real names are compared; names come in the order
        // FindNextFileW gives them.
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

// Builds a setup file, compares it byte for byte with an image built by the test fixture, then
// checks that --list shows each entry's code, offset, size and checksum, and that --check accepts
// the file.
TEST(Builder, SetupFileHoldsExactlyThePackageLayoutAndListsIt)
{
    // The first case mixes category names, codes and letter cases, absolute and relative paths,
    // and a 300001-byte file. The second sits on the limits: a 127-byte name, an 87-byte version
    // and a 255-character install name; both of its entries read the one file "x=y.txt".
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
         std::string(127, 'N'), std::string(87, 'V'),
         {{"1", 1, "x=y.txt", false, "=" + std::string(251, 'i') + ".txt", std::string(251, 'i') + ".txt", 3},
          {"languages", 0, "x=y.txt", false, "=xy.txt", "xy.txt", 3}},
         true},
    };
    // Each case is run twice, with and without checksums, each time in a new scratch folder so no
    // file from the earlier run is left.
    for (const BuildCase &c : cases) {
        for (FixtureChecksums checksums : {WithChecksums, WithoutChecksums}) {
            ScratchFolder work;
            // The folders must exist before files are written below them; WriteWholeFile is given
            // full paths into them.
            CreateDirectoryA((work / "docs").c_str(), NULL);
            CreateDirectoryA((work / "lang").c_str(), NULL);
            std::string stub = InstallerStub();
            ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", stub));
            std::vector<FixtureFile> expected;
            std::vector<std::string> fileArguments;
            // Each file gets its own pattern seed, so two entries whose data were swapped would
            // not compare equal.
            unsigned seed = 1;
            for (const PackedFile &file : c.files) {
                // Both entries of the second case read "x=y.txt", so it always gets seed 99: the
                // file is written twice with the same bytes and both expected entries hold them.
                std::string data = PatternBytes(file.size, file.path == "x=y.txt" ? 99 : seed++);
                ASSERT_EQ(1, WriteWholeFile(work / file.path, data));
                // The fixture's record for BuildPackageImage, in argument order, which is also the
                // entry order the built file must have.
                expected.push_back({file.code, file.installName, data});
                // The argument is CATEGORY:PATH[=NAME]. For an absolute path, such as "help:" +
                // work path + "docs\b.chm=Sub b.chm", the path holds a drive colon of its own. The
                // second case's paths hold '=' before the install part, yet "x=y.txt" must be read
                // as the path.
                fileArguments.push_back(file.category + ":" + (file.absolute ? work.path() : "") + file.path +
                                        file.installPart);
            }
            // A file of other bytes in out.exe, so the run must replace it rather than refuse or
            // append.
            if (c.outputExists) {
                ASSERT_EQ(1, WriteWholeFile(work / "out.exe", "previous setup"));
            }
            // A snapshot of the tree before the run; out.exe is added later only when the run made
            // it, and the list is sorted again after that.
            std::vector<std::string> before = ListTree(work.path());

            std::vector<std::string> arguments = BuildArguments(c.name, c.version, fileArguments);
            // --no-checksums is put ahead of the other arguments, as an option given before the
            // build.
            if (checksums == WithoutChecksums) arguments.insert(arguments.begin(), "--no-checksums");
            RunResult run = RunPxpack(arguments, work.path());
            // exitCode is a DWORD, hence the unsigned literal; stderr is printed on failure to
            // show the builder's reason.
            ASSERT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
            std::string built;
            ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built)) << c.what;
            // The fixture builds the expected image on its own, with the same checksum setting and
            // the signing alignment, so the comparison checks every byte the builder writes, fill
            // included.
            std::string image = BuildPackageImage(stub, c.name, c.version, expected, nullptr, checksums,
                                                  SIGNING_ALIGNMENT);
            // The header's offset, read from the trailer, fixes where entry data starts. Each
            // entry's data follows the last one's without a gap, in argument order.
            int32_t headerOffset = ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]);
            // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints only the two sizes and not
            // two images of hundreds of kilobytes.
            EXPECT_TRUE(built == image) << c.what << ": " << built.size() << " bytes, expected " << image.size();
            if (!c.outputExists) before.push_back("out.exe");
            std::sort(before.begin(), before.end());
            // The tree must differ from the snapshot by out.exe alone, so no temporary file may be
            // left beside it.
            EXPECT_EQ(before, ListTree(work.path())) << c.what << ": nothing but the output may be left";

            RunResult list = RunPxpack({"--list", "out.exe"}, work.path());
            ASSERT_EQ(0u, list.exitCode) << c.what << "\n" << list.err;
            // The listing's header lines end in "\r\n"; the padding after each label aligns the
            // values into one column.
            EXPECT_NE(std::string::npos, list.out.find("package:   " + c.name + "\r\n")) << list.out;
            EXPECT_NE(std::string::npos, list.out.find("version:   " + c.version + "\r\n")) << list.out;
            EXPECT_NE(std::string::npos, list.out.find("fileCount: " + std::to_string(c.files.size()))) << list.out;
            // The first entry's data starts right after the header. In the first case, entry 1
            // starts HEADER_SIZE + 300001 bytes after the header's offset, and each later entry
            // adds the size of the one before.
            int64_t offset = (int64_t)headerOffset + HEADER_SIZE;
            for (size_t i = 0; i < c.files.size(); i++) {
                const PackedFile &file = c.files[i];
                // ListingLine finds the listing's line for the install name; an empty result means
                // the entry was not listed.
                std::string line = ListingLine(list.out, file.installName);
                ASSERT_FALSE(line.empty()) << c.what << ": no line for " << file.installName << "\n" << list.out;
                char expectedStart[64];
                // The line must start with the numeric code and a space: "5 " for plugins-8bf,
                // never the category name first.
                snprintf(expectedStart, sizeof expectedStart, "%d ", (int)file.code);
                EXPECT_EQ(0u, line.find(expectedStart)) << line;
                // The offset is searched with a space on each side, so that a number that only
                // holds it, such as 12345 when 2345 is looked for, does not match.
                EXPECT_NE(std::string::npos, line.find(" " + std::to_string(offset) + " ")) << line;
                // The size is followed by two spaces, which separate it from the checksum column.
                EXPECT_NE(std::string::npos, line.find(" " + std::to_string(file.size) + "  ")) << line;
                // Without checksums the column reads "none". With them it holds eight lowercase
                // hex digits of the CRC-32 started from 0; the 16-byte buffer holds those eight
                // and the closing zero.
                char checksum[16] = "none";
                if (checksums == WithChecksums)
                    snprintf(checksum, sizeof checksum, "%08x",
                         (unsigned)EntryCrc32(0, (const unsigned char *)expected[i].data.data(),
                                              expected[i].data.size()));
                EXPECT_NE(std::string::npos, line.find("  " + std::string(checksum) + "  ")) << line;
                // Entries lie one after another, so the next entry's offset is this one's plus its
                // size.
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
    // A single 1001-byte entry; only the stub's length changes from one run to the next.
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", PatternBytes(1001, 1)));
    // Eight stub sizes in a row need every fill from 0 to 7 bytes.
    const size_t shortest = InstallerStub().size();
    ASSERT_GT(shortest, 0u);
    // Each size is one byte longer than the last, so the fill needed to reach a multiple of 8
    // takes each value from 0 to 7 exactly once across the loop.
    for (size_t stubSize = shortest; stubSize < shortest + SIGNING_ALIGNMENT; stubSize++) {
        std::string stub = InstallerStub(stubSize);
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", stub));
        RunResult run = RunPxpack(BuildArguments("P", "1", {"5:a.8bf"}), work.path());
        ASSERT_EQ(0u, run.exitCode) << stubSize << "\n" << run.err;
        std::string built;
        ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
        // Whatever the stub's length, the whole setup file ends on a multiple of
        // SIGNING_ALIGNMENT.
        EXPECT_EQ(0u, built.size() % SIGNING_ALIGNMENT) << "stub of " << stubSize << " bytes";
        // The stub is copied unchanged; the fill goes after it and never into it.
        EXPECT_EQ(stub, built.substr(0, stubSize));
        size_t headerOffset = (size_t)ReadLe32((const unsigned char *)&built[TrailerFieldOffset(built, TRAILER_HEADER_OFFSET_AT)]);
        // The header starts no earlier than the stub's end and less than one alignment past it.
        // For a stub whose package would end at 8k + 3, the header moves 5 bytes.
        ASSERT_GE(headerOffset, stubSize);
        EXPECT_LT(headerOffset - stubSize, (size_t)SIGNING_ALIGNMENT);
        // Every fill byte is zero.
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
    // Codes 5 and 0 are packed by the fixture directly, so the listing must turn each code into
    // its category name itself.
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1", {{5, "a.8bf", "x"},
                                                                                           {0, "de.lng", "y"}})));
    RunResult list = RunPxpack({"--list", "s.exe"}, work.path());
    ASSERT_EQ(0u, list.exitCode) << list.err;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "a.8bf").find("plugins-8bf")) << list.out;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "de.lng").find("languages")) << list.out;
}


// One set of arguments the builder must refuse. Exit status 1 marks a refused package or file; 2
// marks a command-line mistake such as an unknown category or no files at all.
struct RefusalCase {
    const char *what;
    std::string name;
    std::string version;
    std::vector<std::string> files;
    DWORD exitCode;
    // Only a substring is matched, so the message may say more around it.
    std::string named;  // what the message must name
};

TEST(Builder, RefusalsNameTheArgumentAndWriteNothing)
{
    // 256 + 4 = 260 bytes, one more than 259.
    const std::string longInstallName = std::string(256, 'i') + ".8bf";
    // Character positions in the messages count from 1: '?' in "what?.8bf" is character 5. A
    // control character is shown escaped, as '\x1B', so the message can't change the terminal it
    // is printed on.
    const RefusalCase cases[] = {
        {"package name over 127 bytes", std::string(128, 'N'), "1", {"5:a.8bf"}, 1, std::string(128, 'N')},
        {"version over 87 bytes", "P", std::string(88, 'V'), {"5:a.8bf"}, 1, std::string(88, 'V')},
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
    // One work folder serves every case; its files are made once, and out.exe is reset before each
    // run.
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", PatternBytes(100, 1)));
    ASSERT_EQ(1, WriteWholeFile(work / "empty.txt", ""));
    ASSERT_TRUE(CreateDirectoryA((work / "sub").c_str(), NULL));
    // Each 1,100,000,000-byte file fits alone, but together they come to 2,200,000,000, past 2^31
    // - 1 = 2,147,483,647, so only the sum is refused.
    ASSERT_EQ(1, MakeSparseFile(work / "big1.8bf", 1100000000));
    ASSERT_EQ(1, MakeSparseFile(work / "big2.8bf", 1100000000));
    // Exactly 2^31 bytes: one byte too many for a single entry.
    ASSERT_EQ(1, MakeSparseFile(work / "huge.8bf", (int64_t)1 << 31));
    // 2^32 + 100 bytes: the low 32 bits of this size alone read 100, and the file must still be
    // refused as 2 GiB or larger.
    ASSERT_EQ(1, MakeSparseFile(work / "wraps.8bf", ((int64_t)1 << 32) + 100));
    for (const RefusalCase &c : cases) {
        // Each refusal is tried without out.exe and with an earlier out.exe, which must survive it
        // untouched.
        for (int outputExists = 0; outputExists < 2; outputExists++) {
            // Clears the earlier iteration's out.exe; when there is none, the call fails and
            // nothing changes.
            DeleteFileA((work / "out.exe").c_str());
            if (outputExists) {
                ASSERT_EQ(1, WriteWholeFile(work / "out.exe", "previous setup"));
            }
            std::vector<std::string> before = ListTree(work.path());
            RunResult run = RunPxpack(BuildArguments(c.name, c.version, c.files), work.path());
            EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.err;
            EXPECT_NE(std::string::npos, run.err.find(c.named)) << c.what << ": " << run.err;
            // The message must begin with the program's name, not merely hold it.
            EXPECT_EQ(0u, run.err.find("pxpack: ")) << c.what << ": " << run.err;
            // The same tree after a refusal: no partial output or temporary file is left, and
            // nothing was removed.
            EXPECT_EQ(before, ListTree(work.path())) << c.what << ": a file was left or removed";
            std::string output;
            if (outputExists) {
                ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &output)) << c.what;
                // An earlier out.exe is neither emptied nor replaced when the build is refused.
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
    // In BuildArguments' order, index 3 is the value after --out, as in FromArguments; the folders
    // of this path do not exist.
    arguments[3] = "no\\such\\folder\\out.exe";
    std::vector<std::string> before = ListTree(work.path());
    RunResult run = RunPxpack(arguments, work.path());
    // Exit status 1, not 2: the arguments are well formed, and only writing the output fails.
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("no\\such\\folder\\out.exe")) << run.err;
    // A failed write must not leave a partial file or a temporary one.
    EXPECT_EQ(before, ListTree(work.path()));
}

TEST(Builder, ListingRefusesFilesWithoutAGoodPackage)
{
    std::string image = BuildPackageImage(StubImage(), "P", "1", {{5, "a.8bf", "abc"}});
    std::string damaged = image;
    // The first entry's data size becomes the length of the whole file, so its data would run past
    // the end.
    PatchLe32(damaged, DirectoryRecordOffset(damaged, 0) + ENTRY_DATA_SIZE_AT, (int32_t)damaged.size());
    std::string otherVersion = image;
    // The trailer's version field gets other bytes, while everything else stays as it was.
    PatchBytes(otherVersion, TrailerFieldOffset(otherVersion, TRAILER_VERSION_AT), "2.0");
    const struct {
        const char *what;
        // Only nullptr means no file is written; an empty string marks a case whose bytes come
        // from the bytes field.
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
        // A refused file prints nothing on stdout, not even the listing's header lines.
        EXPECT_EQ("", run.out) << c.what;
    }
}

// Each mistake must give exit status 2, name what was wrong, and show the usage on stderr, with
// nothing on stdout.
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
        {{"--extract", "s.exe"}, "--extract takes a setup file and one folder"},
        {{"--extract", "s.exe", "a", "b"}, "--extract takes a setup file and one folder"},
        {{"--extract", "s.exe", "a", "--check", "t.exe"}, "--check"},
        {{"--extract", "s.exe", "a", "--from", "d"}, "--from"},
    };
    ScratchFolder work;
    for (const auto &c : cases) {
        RunResult run = RunPxpack(c.arguments, work.path());
        EXPECT_EQ(2u, run.exitCode) << c.named;
        EXPECT_NE(std::string::npos, run.err.find(c.named)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("usage: pxpack")) << run.err;
        EXPECT_EQ("", run.out) << c.named;
    }
    // --help is no mistake: the usage goes to stdout with exit status 0 and nothing on stderr.
    RunResult help = RunPxpack({"--help"}, work.path());
    EXPECT_EQ(0u, help.exitCode);
    EXPECT_EQ(0u, help.out.find("usage: pxpack")) << help.out;
    EXPECT_EQ("", help.err);
}

// A package's names are in an ANSI code page, the only kind that Windows' language for non-Unicode programs has: UTF-8,
// UTF-16 and the console's code pages are refused with the reason, and the list is in --help.
TEST(Builder, CodePagesThatAreNotAnsiAreRefusedWithTheReason)
{
    const struct {
        const char *codePage;
        const char *said;
    } cases[] = {
        {"65001", "code page 65001 is UTF-8, which is not an ANSI code page: the installer hands names to Windows"},
        {"1200", "code page 1200 is a UTF-16 or UTF-32 encoding, not an ANSI code page"},
        {"437", "code page 437 is an OEM code page (the console's), not an ANSI code page"},
        {"28591", "code page 28591 is not an ANSI code page"},
    };
    ScratchFolder work;
    // The file holds only "x", which --list would refuse with exit status 1; exit status 2 shows
    // that the code page is refused before the file is read.
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", "x"));
    for (const auto &c : cases) {
        RunResult run = RunPxpack({"--codepage", c.codePage, "--list", "s.exe"}, work.path());
        EXPECT_EQ(2u, run.exitCode) << c.codePage;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
        // Every refusal lists the code pages that are taken.
        EXPECT_NE(std::string::npos, run.err.find("874, 932, 936, 949, 950, 1250 to 1258")) << run.err;
    }
    RunResult help = RunPxpack({"--help"}, work.path());
    EXPECT_NE(std::string::npos, help.out.find("874 Thai, 932 Japanese")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("1258 Vietnamese")) << help.out;
}

TEST(Builder, PlanRefusesSetupFilesOf2GiBOrMore)
{
    // stub + header + one entry's bytes + its 25-byte record + trailer, ending exactly at 2^31 - 1 or one past.
    const int64_t stub = 1000;
    // The single entry is one byte of name, "a", plus the fixed record; fits is the largest data
    // size that makes the total exactly INT32_MAX.
    const int64_t fits = INT32_MAX - (stub + HEADER_SIZE + DIRECTORY_ENTRY_FIXED_SIZE + 1 + TRAILER_SIZE);
    PackagePlan plan;
    std::string error;
    // A single stub size of 1000 is used, so the plan is made without any stub file.
    ASSERT_EQ(1, PlanPackage(stub, "P", "1", {{5, "a", fits}}, &plan, &error)) << error;
    EXPECT_EQ((int64_t)INT32_MAX, plan.totalSize);
    // One byte more brings the total to 2^31, which is refused.
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits + 1}}, &plan, &error));
    EXPECT_NE(std::string::npos, error.find("2 GiB")) << error;
    // The two halves come to at least fits + 1 bytes of data, and the second record adds more, so
    // splitting the data over two entries gives no room.
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits / 2}, {5, "b", fits / 2 + 2}}, &plan, &error));
    // 2^31 - 1 is no multiple of 8: an aligned file must stop 7 bytes short of it, fill included.
    ASSERT_EQ(1, PlanPackage(stub, "P", "1", {{5, "a", fits - 7}}, &plan, &error, true, SIGNING_ALIGNMENT)) << error;
    EXPECT_EQ((int64_t)INT32_MAX - 7, plan.totalSize);
    // One byte more gives INT32_MAX - 6, whose fill of 7 bytes would reach 2^31, so it is refused.
    EXPECT_EQ(0, PlanPackage(stub, "P", "1", {{5, "a", fits - 6}}, &plan, &error, true, SIGNING_ALIGNMENT));
    EXPECT_NE(std::string::npos, error.find("2 GiB")) << error;
}

// --check reads the setup file with the installer's own reader, name rules and checksum: one line per problem
// and exit status 1 whenever the installer would refuse the file or an entry; a summary line ends every report.
TEST(Builder, CheckReportsWhatTheInstallerWouldRefuse)
{
    const std::vector<FixtureFile> good = {{5, "a.8bf", PatternBytes(3000, 1)}, {2, "b.chm", PatternBytes(200, 2)},
                                           {1, "readme.txt", "read me"}};
    // Builds a package on the bare stub from the given files; checksums are on unless they are
    // turned off.
    auto build = [](const std::vector<FixtureFile> &files, FixtureChecksums checksums = WithChecksums) {
        return BuildPackageImage(StubImage(), "P", "1", files, nullptr, checksums);
    };
    // The image is taken by value, so each call damages a copy. It flips the lowest bit of the
    // entry's fourth data byte, and every entry of good has at least 4 bytes.
    auto flipped = [](std::string image, int index) {
        image[EntryDataPosition(image, index) + 3] ^= 1;
        return image;
    };
    // Writes the 32-bit fileCount at the header's offset, read from the trailer, where this
    // fixture keeps it.
    auto setFileCount = [](std::string &image, int32_t fileCount) {
        PatchLe32(image, (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]), fileCount);
    };
    std::string cutShort = build(good);
    // The second entry's size becomes the length of the file, so its data would lie past the end.
    PatchLe32(cutShort, DirectoryRecordOffset(cutShort, 1) + ENTRY_DATA_SIZE_AT, (int32_t)cutShort.size());
    std::string otherVersion = build(good);
    PatchBytes(otherVersion, TrailerFieldOffset(otherVersion, TRAILER_VERSION_AT), "2.0");
    std::string emptyEntry = build(good);
    // Entry 2 ("readme.txt") gets a data size of 0 while its bytes stay where they were.
    PatchLe32(emptyEntry, DirectoryRecordOffset(emptyEntry, 2) + ENTRY_DATA_SIZE_AT, 0);
    std::string negativeCount = build(good);
    setFileCount(negativeCount, -1);
    // A damaged entry after fileCount is never installed, so it is no problem.
    std::string lateDamage = flipped(build(good), 2);
    // With fileCount 2, only entries 0 and 1 are read, and the damaged entry 2 lies beyond them.
    setFileCount(lateDamage, 2);

    const struct {
        const char *what;
        std::string image;
        DWORD exitCode;
        std::vector<std::string> problems; // what each problem line says, in order
        // When the file is refused as a whole, the output holds only its problem lines and no
        // summary.
        bool fileRefused = false;          // the reader refuses the file: its one line, no summary
    } cases[] = {
        {"good file", build(good), 0, {}},
        {"good file without checksums", build(good, WithoutChecksums), 0, {}},
        {"a byte changed in a checksummed entry", flipped(build(good), 1), 1, {"entry 1 'b.chm' does not match"}},
        {"a byte changed in an entry without a checksum", flipped(build(good, WithoutChecksums), 1), 0, {}},
        {"two entries damaged", flipped(flipped(build(good), 0), 2), 1,
         {"entry 0 'a.8bf' does not match", "entry 2 'readme.txt' does not match"}},
        {"damaged entry after fileCount", lateDamage, 0, {}},
        {"entry past the end of the file", cutShort, 1,
         {"the file is damaged: a piece of its package lies outside the file (cut short?); the installer refuses it"},
         true},
        {"setup file cut short", build(good).substr(0, build(good).size() - 10), 1,
         {"holds no package at its end: it is no setup file made by pxpack, or one cut short (a download that stopped"},
         true},
        {"other format version", otherVersion, 1, {"another format version (not 1.0); the installer refuses it"}, true},
        {"no package", StubImage() + std::string(TRAILER_SIZE, '\0'), 1, {"the file holds no package at its end"}, true},
        {"a text file", "Dear author,\nthis is no setup file.\n", 1, {"the file holds no package at its end"}, true},
        {"random bytes", PatternBytes(5000, 77), 1, {"the file holds no package at its end"}, true},
        {"escaping name", build({{1, "ok.txt", "x"}, {2, "..\\..\\evil.dll", "evil"}}), 1,
         {"entry 1 '..\\..\\evil.dll' is refused: its name has a part of only dots and spaces"}},
        {"device name", build({{3, "COM1.dll", "x"}}), 1, {"entry 0 'COM1.dll' is refused: its name is a device name"}},
        {"name too long for its category folder", build({{5, std::string(250, 'n'), "x"}}), 1,
         {"too long for its category folder"}},
        {"names Windows cannot create as they stand, each refusal naming its character",
         build({{5, "what?.8bf", "x"}, {5, "star*.8bf", "x"}, {2, "pipe|.htm", "x"}, {1, "trail.", "x"},
                {1, "tab\t.txt", "x"}, {1, "COM\xB9.txt", "x"}, {2, "Sub\\a.chm", "x"}, {1, "fine.txt", "x"}}),
         1,
         {"entry 0 'what?.8bf' is refused: its name holds one of < > : \" | ? *, which no Windows "
         "file name holds: '?' at "
          "character 5",
          "entry 1 'star*.8bf' is refused: its name holds one of", "entry 2 'pipe|.htm' is refused: its name holds one of",
          "entry 3 'trail.' is refused: its name ends in a dot or a space",
          "entry 4 'tab\\x09.txt' is refused: its name holds a control character: '\\x09' (U+0009) at character 4",
          "entry 5 'COM\xC2\xB9.txt' is refused: its name is a device name",  // read back as UTF-8
          "entry 6 'Sub\\a.chm' holds a folder, which the installer does not make"}},
        {"names Windows takes for one file", build({{1, "\xC4.txt", "a"}, {2, "x.htm", "b"}, {1, "\xE4.TXT", "c"}}), 1,
         {"entry 2 '\xC3\xA4.TXT' installs to the same file as entry 0 '\xC3\x84.txt'"}},
        {"empty entry", emptyEntry, 1, {"entry 2 'readme.txt' is empty"}},
        {"negative fileCount", negativeCount, 1, {"fileCount -1 is negative"}},
    };
    // Each image goes into a new scratch folder, so every run reads only its own s.exe.
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", c.image)) << c.what;
        RunResult run = RunPxpack({"--check", "s.exe"}, work.path());
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.out << run.err;
        std::vector<std::string> lines;
        // Splits stdout at "\r\n". A final line without a line end is kept, and a trailing "\r\n"
        // adds no empty line because the loop stops at the end of the text.
        for (size_t start = 0; start < run.out.size();) {
            size_t end = run.out.find("\r\n", start);
            if (end == std::string::npos) end = run.out.size();
            lines.push_back(run.out.substr(start, end - start));
            start = end + 2;
        }
        // One line per problem, plus one summary line unless the file was refused as a whole; a
        // good file gives just the summary.
        ASSERT_EQ(c.problems.size() + (c.fileRefused ? 0 : 1), lines.size()) << c.what << "\n" << run.out;
        for (size_t i = 0; i < c.problems.size(); i++) {
            // Each problem line starts with the file's name and ": ", and lines come in entry
            // order.
            EXPECT_EQ(0u, lines[i].find("s.exe: ")) << c.what << ": " << lines[i];
            EXPECT_NE(std::string::npos, lines[i].find(c.problems[i])) << c.what << ": " << lines[i];
        }
        if (!c.fileRefused) {
            std::string problems =
                std::to_string(c.problems.size()) + (c.problems.size() == 1 ? " problem" : " problems");
            EXPECT_NE(std::string::npos, lines.back().find(problems)) << c.what << ": " << lines.back();
        }
        // Problems are reported on stdout, so stderr stays empty even when the exit status is 1.
        EXPECT_EQ("", run.err) << c.what;
    }
}

namespace {

// A file of a folder laid out as an installed destination: where it lies in the folder, and what the package and
// an installation of it must hold.
struct LayoutFile {
    // Spelled as the case spells the folders, which may differ in letter case from installPath.
    std::string path;         // below the folder, in the spelling of the case
    int32_t category;
    std::string installPath;  // below the destination, as the installer spells it
    std::string data;
};

// Every category, a root file that sorts between the category folders, and an entry larger than the pieces in
// which entries are copied. folders spells the category folders Languages, Help, Plugins, Plugins\Ecw and
// Plugins\Adobe 8BF.
std::vector<LayoutFile> FullLayout(const std::vector<std::string> &folders)
{
    // The five folder spellings are read by position, in the order of kInstallerFolders.
    const std::string &languages = folders[0], &help = folders[1], &plugins = folders[2], &ecw = folders[3],
                      &adobe = folders[4];
    // The files are listed in an order other than install-path order ("readme.txt" before
    // "Info.txt"), so a builder that packs files in the order given would not give the sorted
    // package.
    return {
        {"readme.txt", 1, "readme.txt", PatternBytes(700, 1)},
        {"Info.txt", 1, "Info.txt", PatternBytes(12, 2)},
        {languages + "\\Deutsch.lng", 0, "Languages\\Deutsch.lng", PatternBytes(3000, 3)},
        {help + "\\Glow.chm", 2, "Help\\Glow.chm", PatternBytes(40000, 4)},
        {help + "\\Soft Glow.htm", 2, "Help\\Soft Glow.htm", PatternBytes(5, 5)},
        {plugins + "\\Tools.dll", 3, "Plugins\\Tools.dll", PatternBytes(9000, 6)},
        {ecw + "\\ecw.dll", 4, "Plugins\\Ecw\\ecw.dll", PatternBytes(1, 7)},
        {adobe + "\\Glow.8bf", 5, "Plugins\\Adobe 8BF\\Glow.8bf", PatternBytes((1 << 20) * 2 + 17, 8)},
        {adobe + "\\a.8bf", 5, "Plugins\\Adobe 8BF\\a.8bf", PatternBytes(64, 9)},
    };
}

// The installer's own spelling of the category folders, in the order FullLayout reads them.
const std::vector<std::string> kInstallerFolders = {"Languages", "Help", "Plugins", "Plugins\\Ecw",
                                                    "Plugins\\Adobe 8BF"};

// Writes the layout below root (a folder text), making root and its folders; files are written in the order given.
::testing::AssertionResult WriteLayout(const std::string &root, const std::vector<LayoutFile> &files)
{
    // CreateDirectoryA fails harmlessly when the folder exists already; only file writes are
    // checked.
    CreateDirectoryA(root.c_str(), NULL);
    for (const LayoutFile &file : files) {
        // Makes each folder above the file, shortest path first. "Plugins\Adobe 8BF\Glow.8bf"
        // makes root + "Plugins", then root + "Plugins\Adobe 8BF"; root must end in a backslash.
        for (size_t cut = file.path.find('\\'); cut != std::string::npos; cut = file.path.find('\\', cut + 1))
            CreateDirectoryA((root + file.path.substr(0, cut)).c_str(), NULL);
        // The failure names the path that could not be written.
        if (!WriteWholeFile(root + file.path, file.data)) return ::testing::AssertionFailure() << file.path;
    }
    return ::testing::AssertionSuccess();
}

// The tree an installation of the layout must give: its files and the folders above them, as the installer names them.
std::vector<std::string> InstalledTree(const std::vector<LayoutFile> &files)
{
    std::vector<std::string> tree;
    for (const LayoutFile &file : files) {
        // Folders are listed with a trailing backslash, as ListTree lists them elsewhere in these
        // tests: "Plugins\Ecw\ecw.dll" adds "Plugins\" and "Plugins\Ecw\".
        tree.push_back(file.installPath);
        for (size_t cut = file.installPath.find('\\'); cut != std::string::npos;
             cut = file.installPath.find('\\', cut + 1))
            tree.push_back(file.installPath.substr(0, cut + 1));
    }
    // Sorting and then removing adjacent copies leaves each shared folder, such as "Plugins\",
    // only once.
    std::sort(tree.begin(), tree.end());
    tree.erase(std::unique(tree.begin(), tree.end()), tree.end());
    return tree;
}

// Every file of the layout below root holds its bytes.
::testing::AssertionResult HoldsLayout(const std::string &root, const std::vector<LayoutFile> &files)
{
    for (const LayoutFile &file : files) {
        ::testing::AssertionResult held = HoldsBytes(root + file.installPath, file.data);
        if (!held) return held;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> FromArguments(const std::string &folder, const std::string &output = "out.exe")
{
    // Every build from a folder uses the same stub, name and version; only the folder and the
    // output differ.
    return {"--stub", "stub.exe", "--out", output, "--name", "My Plugins", "--version", "1.2", "--from", folder};
}

// The lines of a program's output, without their line ends.
std::vector<std::string> Lines(const std::string &text)
{
    // Splits at '\n' and drops a '\r' before it, so LF and CRLF output give the same lines; empty
    // text gives no lines at all.
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A path as the file system takes it literally: names such as CON.txt or "..." that the usual paths cannot reach.
std::wstring LiteralPath(const std::string &path)
{
    // The "\\?\" prefix turns off Win32 path normalization, so trailing dots and spaces and device
    // names are kept as written. Only full paths may carry it.
    return L"\\\\?\\" + WideFromUtf8(path);
}

int WriteLiteralFile(const std::string &path, const std::string &bytes)
{
    // The literal path lets files named "trail." or "CON.txt" be made with the names exactly as
    // given.
    HANDLE file = CreateFileW(LiteralPath(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    // Success needs both the call to succeed and every byte to be written.
    int ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL) && written == bytes.size();
    // The handle is always closed, and the result is 1 only when the write and the close both
    // succeed.
    return CloseHandle(file) && ok;
}

}  // namespace

// --list prints a name as the installer reads it, up to a zero byte, with control bytes escaped, and --json gives the
// same for scripts; the package's texts are read back from its code page.
TEST(Builder, ListingShowsNamesAsTheInstallerReadsThem)
{
    ScratchFolder work;
    // The explicit length keeps the bytes after the embedded zero in the stored name, where the
    // listing must not show them. The second name holds an escape sequence that would act on a
    // terminal if printed raw.
    std::string image = BuildPackageImage(StubImage(), "Caf\xE9 \"P\"", "1",
                                          {{5, std::string("ok.txt\0../../x", 15), "x"}, {1, "esc\x1B[2J.txt", "y"}});
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", image));
    RunResult list = RunPxpack({"--list", "s.exe"}, work.path());
    ASSERT_EQ(0u, list.exitCode) << list.err;
    // Nothing after the zero byte may appear, since the installer's reading of the name ends
    // there.
    EXPECT_EQ(std::string::npos, list.out.find("../../x")) << list.out;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "ok.txt").find("plugins-8bf")) << list.out;
    EXPECT_NE(std::string::npos, ListingLine(list.out, "esc\\x1B[2J.txt").find("root")) << list.out;
    // No raw escape byte appears anywhere in the listing output.
    EXPECT_EQ(std::string::npos, list.out.find('\x1B')) << list.out;
    // The package name is read in the default code page 1252 and printed as UTF-8, so the byte
    // 0xE9 comes out as "\xC3\xA9".
    EXPECT_NE(std::string::npos, list.out.find("package:   Caf\xC3\xA9 \"P\"")) << list.out;

    RunResult json = RunPxpack({"--list", "s.exe", "--json"}, work.path());
    ASSERT_EQ(0u, json.exitCode) << json.err;
    // The JSON begins with the package's texts, with their quotes escaped, and then the code page
    // the names were read in.
    EXPECT_EQ(0u, json.out.find("{\"package\": \"Caf\xC3\xA9 \\\"P\\\"\", \"version\": \"1\", \"codePage\": 1252, "
                                "\"fileCount\": 2, \"entries\": ["))
        << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"categoryName\": \"plugins-8bf\", \"offset\": ")) << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"name\": \"ok.txt\", \"installed\": true}")) << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"name\": \"esc\\u001b[2J.txt\"")) << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"crc32\": null")) << json.out;

    RunResult version = RunPxpack({"--tool-version"}, work.path());
    EXPECT_EQ(0u, version.exitCode);
    // --tool-version prints exactly two lines: the tool's version and the installer it uses by
    // default.
    std::vector<std::string> lines = Lines(version.out);
    ASSERT_EQ(2u, lines.size()) << version.out;
    EXPECT_EQ("pxpack 1.3", lines[0]);
    // The builder of the tests takes the 64-bit installer built beside it.
    EXPECT_EQ(0u, lines[1].find("installer without --stub: ")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find("setup.exe (64-bit; reads entries stored as they are, deflated ones "
                                               "(--compress) and LZMA ones (--compress=lzma))"))
        << lines[1];
}

// --list, --check and --extract say which code page they read the names in; read in the default one, names outside
// ASCII may be meant for another, and they say so (unless --quiet); a package of ASCII names needs no word of it.
TEST(Builder, ReadingSaysWhichCodePageTheNamesAreReadIn)
{
    ScratchFolder work;
    // "Фильтры" in code page 1251, read in 1252 as "Ôèëüòðû".
    const std::string cyrillic = "\xD4\xE8\xEB\xFC\xF2\xF0\xFB";
    ASSERT_EQ(1, WriteWholeFile(work / "ru.exe", BuildPackageImage(StubImage(), cyrillic, "1", {{1, cyrillic + ".txt", "x"}})));
    ASSERT_EQ(1, WriteWholeFile(work / "en.exe", BuildPackageImage(StubImage(), "Filters", "1", {{1, "a.txt", "x"}})));
    // "2 texts" are the package name and the one file name, both outside ASCII; the file name in
    // en.exe and its package name are all ASCII.
    const std::string hint = " (2 texts are not ASCII: if a name looks wrong, give the package's code page with --codepage N)";
    const struct {
        std::vector<std::string> arguments;
        // An explicit --codepage drops ", the default", --quiet drops the hint, and an all-ASCII
        // package never gets it; --check and --extract add the same words to their summary lines.
        std::string said;
    } cases[] = {
        {{"--list", "ru.exe"}, "codepage:  1252, the default" + hint + "\r\n"},
        {{"--codepage", "1251", "--list", "ru.exe"}, "codepage:  1251\r\n"},
        {{"--quiet", "--list", "ru.exe"}, "codepage:  1252, the default\r\n"},
        {{"--list", "en.exe"}, "codepage:  1252, the default\r\n"},
        {{"--check", "ru.exe"}, "verified by CRC-32; names read in code page 1252, the default" + hint + "; 0 problems"},
        {{"--codepage", "1251", "--check", "ru.exe"}, "verified by CRC-32; names read in code page 1251; 0 problems"},
        {{"--extract", "ru.exe", "out1"}, "written into out1; names read in code page 1252, the default" + hint + "; 0"},
    };
    for (const auto &c : cases) {
        RunResult run = RunPxpack(c.arguments, work.path());
        EXPECT_EQ(0u, run.exitCode) << c.said << "\n" << run.err;
        EXPECT_NE(std::string::npos, run.out.find(c.said)) << run.out;
    }
    // Read in 1251, the same bytes are printed as UTF-8 Cyrillic.
    RunResult list = RunPxpack({"--codepage", "1251", "--list", "ru.exe"}, work.path());
    EXPECT_NE(std::string::npos, list.out.find("package:   \xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD1\x82\xD1\x80\xD1\x8B\r\n"))
        << list.out;
}

// A stub is the installer as built: anything else would give a setup file that does not install, or one whose
// signature is broken. Each is refused with one line and nothing is written.
TEST(Builder, StubsThatAreNotTheUnsignedInstallerAreRefused)
{
    std::string signedStub = InstallerStub();
    // Pads the stub to a multiple of 8 before appending a 64-byte table: a stub of length 8k + 3
    // gets 5 bytes, and one already on the boundary gets (8 - 0) % 8 = 0.
    AppendCertificateTable(signedStub, (SIGNING_ALIGNMENT - signedStub.size() % SIGNING_ALIGNMENT) % SIGNING_ALIGNMENT,
                           64);
    // Starts with the four-byte ELF magic number, followed by filler bytes.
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
    // Each stub gets a new work folder, so a refusal can be checked against a tree holding only
    // that stub and a.8bf.
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", c.bytes)) << c.what;
        ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", "bytes"));
        std::vector<std::string> before = ListTree(work.path());
        RunResult run = RunPxpack(BuildArguments("P", "1", {"5:a.8bf"}), work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what << "\n" << run.err;
        // Exactly one line on stderr, which names the stub and the reason it was refused.
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find("stub 'stub.exe' refused: " + std::string(c.said)))
            << c.what << ": " << run.err;
        EXPECT_EQ(before, ListTree(work.path())) << c.what;
    }
    // The 64-bit installer of the tests is taken, with a note.
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", "bytes"));
    // A stub that is taken goes through with exit status 0, and the 64-bit note goes to stdout,
    // not stderr.
    RunResult run = RunPxpack(BuildArguments("P", "1", {"5:a.8bf"}), work.path());
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("note: stub 'stub.exe' is a 64-bit program")) << run.out;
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
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.8bf", PatternBytes(100, 1)));
    ASSERT_TRUE(CreateDirectoryA((work / "empty").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((work / "full").c_str(), NULL));
    ASSERT_EQ(1, WriteWholeFile(work / "full\\kept.txt", "kept"));
    // The folder packed in the last two cases; its Help folder lets the output also point one
    // level deeper.
    ASSERT_TRUE(WriteLayout(work / "staging\\", {{"readme.txt", 1, "readme.txt", "read me"},
                                                  {"Help\\a.htm", 2, "Help\\a.htm", "help"}}));
    for (const auto &c : cases) {
        std::vector<std::string> before = ListTree(work.path());
        // No --out here: each case adds its own, together with the files or --from.
        std::vector<std::string> arguments = {"--stub", "stub.exe", "--name", "P", "--version", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult run = RunPxpack(arguments, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.what << ": " << run.err;
        // A refused output must not replace, move or delete anything in the tree.
        EXPECT_EQ(before, ListTree(work.path())) << c.what << ": a file was left, moved or removed";
        // Contents are checked as well as names, since an output written over a file and then
        // removed could leave the name and lose the bytes.
        EXPECT_TRUE(HoldsBytes(work / "stub.exe", InstallerStub())) << c.what;
        EXPECT_TRUE(HoldsBytes(work / "a.8bf", PatternBytes(100, 1))) << c.what;
        EXPECT_TRUE(HoldsBytes(work / "full\\kept.txt", "kept")) << c.what;
    }
}

// The folder, packed --from it, is what the installer puts on disk: every file in its category folder with its
// bytes, and nothing else; folder names are matched in any letter case. The real install run installs it.
TEST(BuilderFromFolder, InstallsTheTreeThatTheFolderHolds)
{
    const struct {
        const char *what;
        std::vector<std::string> folders;
        bool installerSpelling;
    } cases[] = {
        {"folders spelled as the installer spells them", kInstallerFolders, true},
        {"folders in other letter cases",
         {"LANGUAGES", "help", "plugins", "plugins\\eCW", "plugins\\adobe 8bf"}, false},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        // The second case's folder spellings differ in letter case from the installer's, yet the
        // installed tree must be the same.
        std::vector<LayoutFile> layout = FullLayout(c.folders);
        ASSERT_TRUE(WriteLayout(work / "dir\\", layout));
        RunResult run = RunPxpack(FromArguments("dir"), work.path());
        ASSERT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ("", run.err) << c.what;

        std::string built;
        ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
        ScratchFolder package;
        ScratchFolder destination;
        // Loads the built image into the installer's own catalogue, and InstallAllEntries then
        // installs it into the destination as the installer would.
        ASSERT_EQ(1, LoadImageAsCatalogue(package, built)) << c.what;
        EXPECT_EQ(1, InstallAllEntries(destination.path().c_str())) << c.what;
        // The destination must hold exactly the layout's files and folders, with the installer's
        // spelling, and nothing more.
        EXPECT_EQ(InstalledTree(layout), ListTree(destination.path())) << c.what;
        EXPECT_TRUE(HoldsLayout(destination.path(), layout)) << c.what;
        if (c.installerSpelling) {
            // The source tree can equal the destination only when its folders are spelled as the
            // installer spells them, since the names are compared in their letter case.
            EXPECT_EQ(ListTree(work / "dir\\"), ListTree(destination.path())) << c.what;
        }
    }
}

// Entries are ordered by install path whatever order the folder lists its files in and however it spells its
// folders, so two runs give one file; CATEGORY:PATH arguments follow the folder's files.
// What file managers and editors leave behind, what --exclude names and empty folders stay out of the package, and
// the builder names each item it left out on one line.
TEST(BuilderFromFolder, LeavesOutJunkAndExcludedFilesAndSaysWhich)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    const std::vector<LayoutFile> packed = {{"readme.txt", 1, "readme.txt", "read me"},
                                            {"Help\\Vignette.htm", 2, "Help\\Vignette.htm", "help"}};
    ASSERT_TRUE(WriteLayout(work / "dir\\", packed));
    // Six items left out; ".git\config" counts as one item, since its folder ".git" is named
    // instead of the file.
    const char *leftOut[] = {".DS_Store", "Thumbs.db", "DESKTOP.INI", "Help\\Vignette.htm~", "Help\\old.bak",
                             ".git\\config"};
    for (const char *junk : leftOut) {
        std::string path = work / "dir\\" + junk;
        CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), NULL);
        ASSERT_EQ(1, WriteWholeFile(path, "junk")) << junk;
    }
    // Two empty folders, "stray" and "Plugins". They count among neither the six items nor the
    // refusals, and neither appears in the installed tree.
    ASSERT_TRUE(CreateDirectoryA((work / "dir\\stray").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((work / "dir\\Plugins").c_str(), NULL));
    std::vector<std::string> arguments = FromArguments("dir");
    // "*.bak" leaves out "Help\old.bak", which would otherwise be packed into Help.
    arguments.insert(arguments.end(), {"--exclude", "*.bak"});
    RunResult run = RunPxpack(arguments, work.path());
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ("", run.err);
    // The list of left-out items is the first line on stdout, and nothing goes to stderr.
    std::string said = Lines(run.out)[0];
    EXPECT_EQ(0u, said.find("dir: left out 6 items:")) << said;
    for (const char *junk : {"'dir\\.DS_Store' (a hidden name)", "'dir\\.git' (a hidden name)",
                             "'dir\\Thumbs.db' (left behind", "'dir\\DESKTOP.INI' (left behind",
                             "'dir\\Help\\Vignette.htm~' (an editor's backup)",
                             "'dir\\Help\\old.bak' (matches --exclude '*.bak')"})
        EXPECT_NE(std::string::npos, said.find(junk)) << junk << " in " << said;
    ScratchFolder destination;
    std::string built;
    ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
    ASSERT_TRUE(LoadImageAsCatalogue(work, built));
    // entryRecordCount is set by LoadImageAsCatalogue; only readme.txt and Help\Vignette.htm were
    // packed.
    EXPECT_EQ(2, entryRecordCount);
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    EXPECT_EQ(InstalledTree(packed), ListTree(destination.path()));
}

TEST(BuilderFromFolder, OrdersByInstallPathAndGivesIdenticalFiles)
{
    ScratchFolder work;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    std::vector<LayoutFile> layout = FullLayout(kInstallerFolders);
    ASSERT_TRUE(WriteLayout(work / "a\\", layout));
    // Spelled so that the folders' own names sort otherwise than the installer's ("help" after "Plugins").
    std::vector<LayoutFile> respelled =
        FullLayout({"languages", "help", "PLUGINS", "PLUGINS\\ecw", "PLUGINS\\ADOBE 8BF"});
    std::vector<LayoutFile> reversed(respelled.rbegin(), respelled.rend());
    ASSERT_TRUE(WriteLayout(work / "b\\", reversed));
    ASSERT_EQ(1, WriteWholeFile(work / "extra.txt", "extra"));

    std::vector<std::string> withArgument = FromArguments("a", "1.exe");
    // An argument added after --from: the entry goes into Help named "A.chm".
    withArgument.push_back("help:extra.txt=A.chm");
    ASSERT_EQ(0u, RunPxpack(withArgument, work.path()).exitCode);
    ASSERT_EQ(0u, RunPxpack(FromArguments("a", "2.exe"), work.path()).exitCode);
    ASSERT_EQ(0u, RunPxpack(FromArguments("a", "3.exe"), work.path()).exitCode);
    ASSERT_EQ(0u, RunPxpack(FromArguments("b", "4.exe"), work.path()).exitCode);
    std::string first, second, third;
    ASSERT_EQ(1, ReadWholeFile(work / "2.exe", &first));
    ASSERT_EQ(1, ReadWholeFile(work / "3.exe", &second));
    ASSERT_EQ(1, ReadWholeFile(work / "4.exe", &third));
    // The same folder packed twice gives identical bytes, so nothing in the output depends on the
    // run.
    EXPECT_TRUE(first == second) << "two runs over one folder";
    EXPECT_TRUE(first == third) << "one layout written in another order and spelling";

    std::string withExtra;
    ASSERT_EQ(1, ReadWholeFile(work / "1.exe", &withExtra));
    ScratchFolder package;
    ASSERT_EQ(1, LoadImageAsCatalogue(package, withExtra));
    std::vector<LayoutFile> sorted = layout;
    std::sort(sorted.begin(), sorted.end(),
              [](const LayoutFile &x, const LayoutFile &y) { return x.installPath < y.installPath; });
    // The nine folder entries come first in install-path order, and the argument's entry comes
    // tenth and last, after them.
    ASSERT_EQ((int32_t)sorted.size() + 1, entryRecordCount);
    for (size_t i = 0; i < sorted.size(); i++) {
        // CategorySubfolder gives the category's folder with its trailing backslash, or NULL for
        // the root. Together with the entry's name, it rebuilds the install path to compare.
        std::string installPath = std::string(CategorySubfolder(entryRecords[i].category) != NULL
                                                  ? CategorySubfolder(entryRecords[i].category)
                                                  : "") +
                                  entryRecords[i].name;
        EXPECT_EQ(sorted[i].installPath, installPath) << "entry " << i;
        EXPECT_EQ(sorted[i].category, entryRecords[i].category) << "entry " << i;
    }
    // The argument's entry lies at index sorted.size(), the last one, even though "Help\A.chm"
    // would sort among the folder's entries.
    EXPECT_STREQ("A.chm", entryRecords[sorted.size()].name);
    EXPECT_EQ(CategoryHelp, entryRecords[sorted.size()].category);
}

// Anything the installer would not install as it stands: one line naming the path, exit status 1, nothing written.
TEST(BuilderFromFolder, RefusesWhatTheInstallerWouldNotInstallAndWritesNothing)
{
    // "Plugins\Adobe 8BF\" is 18 characters, and 18 + 242 = 260.
    const std::string longName = std::string(242, 'n');  // with "Plugins\Adobe 8BF\", one character too many
    const struct {
        const char *what;
        std::string path;  // below the folder; a folder when it ends in a backslash
        std::string named;
    } cases[] = {
        {"another folder at the top", "Scripts\\run.js", "dir\\Scripts'"},
        {"a folder inside a category folder", "Help\\Sub\\a.chm", "dir\\Help\\Sub'"},
        {"a name ending in a dot", "Help\\trail.", "'dir\\Help\\trail.': its name ends in a dot"},
        {"a name ending in a space", "trail ", "'dir\\trail ': its name ends in a dot or a space"},
        {"a folder below Plugins\\Ecw", "Plugins\\Ecw\\Deeper\\x.dll", "dir\\Plugins\\Ecw\\Deeper'"},
        {"an empty file", "Help\\empty.chm", "'dir\\Help\\empty.chm' is empty"},
        {"a device name", "CON.txt", "dir\\CON.txt'"},
        {"a device name with an extension in a category folder", "Plugins\\Adobe 8BF\\nul.8bf",
         "dir\\Plugins\\Adobe 8BF\\nul.8bf'"},
        {"a name of dots and spaces only", "Help\\ ..", "'dir\\Help\\ ..': its name has a part of only dots"},
        {"a name too long for its category folder", "Plugins\\Adobe 8BF\\" + longName,
         "dir\\Plugins\\Adobe 8BF\\" + longName + "'"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        // Each case adds one bad item to a full, good layout, so the refusal comes from that item
        // alone.
        ASSERT_TRUE(WriteLayout(work / "dir\\", FullLayout(kInstallerFolders)));
        std::string target = work / "dir\\" + c.path;
        // Makes each folder on the path, so that files inside a folder that is not allowed can be
        // written.
        for (size_t cut = c.path.find('\\'); cut != std::string::npos; cut = c.path.find('\\', cut + 1))
            CreateDirectoryA((work / "dir\\" + c.path.substr(0, cut)).c_str(), NULL);
        // Only the case whose path holds "empty" writes a file of zero bytes; every other case
        // writes "bytes".
        bool emptyFile = c.path.find("empty") != std::string::npos;
        if (c.path.back() != '\\') {
            // Written by a literal path, so "trail.", "CON.txt" and " .." are made with exactly
            // these names.
            ASSERT_EQ(1, WriteLiteralFile(target, emptyFile ? "" : "bytes")) << c.what;
        }
        std::vector<std::string> before = ListTree(work.path());

        RunResult run = RunPxpack(FromArguments("dir"), work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what << "\n" << run.err;
        std::vector<std::string> lines = Lines(run.err);
        // One line on stderr, however many files the layout holds, so packing stops at the first
        // item it refuses.
        ASSERT_EQ(1u, lines.size()) << c.what << "\n" << run.err;
        EXPECT_EQ(0u, lines[0].find("pxpack: ")) << c.what << ": " << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.named)) << c.what << ": " << lines[0];
        EXPECT_EQ("", run.out) << c.what;
        EXPECT_EQ(before, ListTree(work.path())) << c.what << ": a file was written";
        // The scratch folder's own removal cannot reach the names that only literal paths reach.
        if (c.path.back() != '\\') DeleteFileW(LiteralPath(target).c_str());
    }
}

// --from given a file, or a category folder instead of the folder that holds it: the message says so and names the
// folder to give; a folder that packs all the same (its files then go into the viewer's folder itself) gets a note.
TEST(BuilderFromFolder, AFileOrACategoryFolderIsNamedForWhatItIs)
{
    const struct {
        const char *what;
        std::string from;
        DWORD exitCode;
        std::string said;
    } cases[] = {
        {"a file", "dir\\readme.txt", 1, "it is a file, not a folder; --from takes a folder laid out as the viewer's"},
        {"a category folder whose folders are no category", "dir\\Plugins", 1,
         "'dir\\Plugins' is named as the installer's folder Plugins; --from takes the folder that holds Plugins, the "
         "viewer's folder as it will be: 'dir'"},
        {"a category folder two levels down", "dir\\Plugins\\Adobe 8BF", 0,
         "note: its files are packed into the viewer's folder itself: 'dir\\Plugins\\Adobe 8BF' is named as the "
         "installer's folder Plugins\\Adobe 8BF; --from takes the folder that holds Plugins\\Adobe 8BF, the viewer's "
         "folder as it will be: 'dir'"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        ASSERT_TRUE(WriteLayout(work / "dir\\", FullLayout(kInstallerFolders)));
        RunResult run = RunPxpack(FromArguments(c.from), work.path());
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << "\n" << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << c.what << ": " << run.err;
        // For a folder that packs with a note, a second run with --quiet must also give exit
        // status 0 and print nothing on stderr.
        if (c.exitCode == 0) {
            // A second output name, so the first run's out.exe is left as it was.
            std::vector<std::string> quiet = FromArguments(c.from, "quiet.exe");
            quiet.insert(quiet.begin(), "--quiet");
            run = RunPxpack(quiet, work.path());
            EXPECT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
            EXPECT_EQ("", run.err) << c.what;
        }
    }
}

// Extracting a setup file built --from a folder gives the folder back byte for byte, into a new or an empty folder,
// also once the setup file is signed; each file written is printed.
TEST(BuilderExtract, GivesTheFolderBackByteForByte)
{
    const struct {
        const char *what;
        bool folderExists;
        bool signedFile;
    } cases[] = {
        {"into a new folder", false, false},
        {"into an empty folder", true, false},
        {"from a signed setup file", false, true},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
        std::vector<LayoutFile> layout = FullLayout(kInstallerFolders);
        ASSERT_TRUE(WriteLayout(work / "dir\\", layout));
        // Builds the setup file that each case then extracts.
        ASSERT_EQ(0u, RunPxpack(FromArguments("dir"), work.path()).exitCode) << c.what;
        if (c.signedFile) {
            std::string built;
            ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
            // The built file is already aligned, so no padding goes before the 1200-byte table
            // appended to it.
            AppendCertificateTable(built, 0, 1200);
            ASSERT_EQ(1, WriteWholeFile(work / "out.exe", built));
        }
        if (c.folderExists) {
            ASSERT_TRUE(CreateDirectoryA((work / "unpacked").c_str(), NULL));
        }

        RunResult run = RunPxpack({"--extract", "out.exe", "unpacked"}, work.path());
        ASSERT_EQ(0u, run.exitCode) << c.what << "\n" << run.err;
        EXPECT_EQ("", run.err) << c.what;
        // The extracted tree must equal the source tree, folders included.
        EXPECT_EQ(ListTree(work / "dir\\"), ListTree(work / "unpacked\\")) << c.what;
        EXPECT_TRUE(HoldsLayout(work / "unpacked\\", layout)) << c.what;
        std::vector<std::string> lines = Lines(run.out);
        // One line per written file plus a summary line, in which "9 files written" is searched.
        ASSERT_EQ(layout.size() + 1, lines.size()) << c.what << "\n" << run.out;
        for (const LayoutFile &file : layout)
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "unpacked\\" + file.installPath))
                << c.what << ": " << file.installPath << " not printed\n" << run.out;
        EXPECT_NE(std::string::npos, lines.back().find(std::to_string(layout.size()) + " files written"))
            << lines.back();
    }
}

// A name that would leave the folder is refused by the installer's own rules: nothing lands outside DIR, every
// refusal is named, and the other entries are still written.
TEST(BuilderExtract, RefusesEscapingNamesAndWritesNothingOutsideTheFolder)
{
    // Entries 0 and 10 are good. Each of entries 1 to 9 breaks one rule: a climb with "..", a
    // rooted path, a drive, a name of dots only, a deeper climb, a slash, a device name, a stream
    // colon, or a folder.
    const std::vector<FixtureFile> files = {
        {1, "ok.txt", "fine"},
        {2, "..\\..\\evil.dll", "evil"},
        {1, "\\rooted.txt", "evil"},
        {1, "C:evil.txt", "evil"},
        {1, "..", "evil"},
        {3, "Sub\\..\\..\\..\\up.dll", "evil"},
        {2, "/slash.chm", "evil"},
        {5, "COM1.8bf", "evil"},
        {0, "a.lng:stream", "evil"},
        {2, "Sub\\a.chm", "no folder"},
        {4, "ecw.dll", "fine too"},
    };
    ScratchFolder work;
    CreateDirectoryA((work / "a").c_str(), NULL);
    CreateDirectoryA((work / "a\\b").c_str(), NULL);
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1", files, nullptr,
                                                                  WithChecksums)));
    std::vector<std::string> expected = ListTree(work.path());
    // Besides out and ok.txt, only the folders of ecw.dll are added; the refused "Sub\a.chm" makes
    // no Help folder.
    for (const char *added : {"a\\b\\out\\", "a\\b\\out\\ok.txt", "a\\b\\out\\Plugins\\",
                              "a\\b\\out\\Plugins\\Ecw\\", "a\\b\\out\\Plugins\\Ecw\\ecw.dll"})
        expected.push_back(added);
    std::sort(expected.begin(), expected.end());

    RunResult run = RunPxpack({"--extract", "s.exe", "a\\b\\out"}, work.path());
    // Exit status 1 because entries were refused, even though the good entries were written.
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_EQ(expected, ListTree(work.path()));
    EXPECT_TRUE(HoldsBytes(work / "a\\b\\out\\ok.txt", "fine"));
    std::vector<std::string> refusals = Lines(run.err);
    // files.size() - 2 = 9 refusals, one each for entries 1 to 9.
    ASSERT_EQ(files.size() - 2, refusals.size()) << run.err;
    for (size_t i = 1; i + 1 < files.size(); i++) {
        std::string label = "entry " + std::to_string(i) + " '" + files[i].name + "'";
        // "pxpack: not extracted: " is 8 + 15 = 23 characters, so the first 23 + label.size()
        // characters are the prefix followed by "entry i 'name'"; entry i's refusal is line i - 1.
        EXPECT_EQ("pxpack: not extracted: " + label, refusals[i - 1].substr(0, 23 + label.size()))
            << refusals[i - 1];
    }
    EXPECT_NE(std::string::npos, Lines(run.out).back().find("2 files written")) << run.out;
}

// The folder must be new or empty: anything there is left as it was.
TEST(BuilderExtract, RefusesAFolderThatIsNotEmpty)
{
    const struct {
        const char *what;
        std::string made;  // below the work folder; a folder when it ends in a backslash
        std::string named;
    } cases[] = {
        {"a folder holding a file", "out\\old.txt", "folder 'out' is not empty"},
        {"a folder holding an empty folder", "out\\Help\\", "folder 'out' is not empty"},
        {"a file in the folder's place", "out", "'out' is not a folder"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1",
                                                                      {{1, "old.txt", "new bytes"}}, nullptr,
                                                                      WithChecksums)));
        bool madeFolder = c.made.back() == '\\';
        // The case "out" writes a file in the folder's place, so no folder is made first.
        if (c.made != "out") {
            ASSERT_TRUE(CreateDirectoryA((work / "out").c_str(), NULL)) << c.what;
        }
        if (madeFolder) {
            ASSERT_TRUE(CreateDirectoryA((work / c.made).c_str(), NULL)) << c.what;
        } else {
            ASSERT_EQ(1, WriteWholeFile(work / c.made, "old bytes")) << c.what;
        }
        std::vector<std::string> before = ListTree(work.path());
        RunResult run = RunPxpack({"--extract", "s.exe", "out"}, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what;
        EXPECT_EQ(1u, Lines(run.err).size()) << c.what << "\n" << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.named)) << c.what << ": " << run.err;
        // The refusal leaves the tree as it was, so nothing of the package is written into or
        // beside out.
        EXPECT_EQ(before, ListTree(work.path())) << c.what;
        if (!madeFolder) {
            // When out's content is a file, "old bytes" is kept, although the package holds
            // "old.txt" with other bytes.
            EXPECT_TRUE(HoldsBytes(work / c.made, "old bytes")) << c.what;
        }
    }
}

// An entry whose bytes do not match its checksum is refused after it was streamed in pieces: no part of it is left,
// no folder is made for it, and the other entries are written.
TEST(BuilderExtract, RefusesAnEntryThatDoesNotMatchItsChecksum)
{
    // Two MiB and five bytes, so the damage near its end lies in the last of the pieces.
    const std::string big = PatternBytes((1 << 20) * 2 + 5, 1);  // streamed in three pieces
    const struct {
        const char *what;
        std::vector<FixtureFile> files;
        int damaged;
        std::vector<std::string> tree;
        std::vector<std::pair<std::string, std::string>> held;
    } cases[] = {
        {"the only entry of its folder",
         {{1, "readme.txt", "read me"}, {4, "ecw.dll", big}, {2, "a.chm", "help"}},
         1,
         {"Help\\", "Help\\a.chm", "readme.txt"},
         {{"readme.txt", "read me"}, {"Help\\a.chm", "help"}}},
        {"an entry of a folder that an earlier entry made",
         {{5, "a.8bf", "first"}, {5, "b.8bf", big}},
         1,
         {"Plugins\\", "Plugins\\Adobe 8BF\\", "Plugins\\Adobe 8BF\\a.8bf"},
         {{"Plugins\\Adobe 8BF\\a.8bf", "first"}}},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        std::string image = BuildPackageImage(StubImage(), "P", "1", c.files, nullptr, WithChecksums);
        // The damaged entry is always big, so big.size() - 2 falls within its last bytes, after
        // its earlier pieces have been written. The bit 0x40 is flipped there.
        image[EntryDataPosition(image, c.damaged) + big.size() - 2] ^= 0x40;
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", image));
        RunResult run = RunPxpack({"--extract", "s.exe", "out"}, work.path());
        EXPECT_EQ(1u, run.exitCode) << c.what;
        std::vector<std::string> refusals = Lines(run.err);
        ASSERT_EQ(1u, refusals.size()) << c.what << "\n" << run.err;
        EXPECT_NE(std::string::npos, refusals[0].find("entry " + std::to_string(c.damaged) + " '" +
                                                      c.files[c.damaged].name + "' does not match its CRC-32"))
            << refusals[0];
        // In the first case, no Plugins or Plugins\Ecw folder is left for the refused ecw.dll. In
        // the second, the folder that a.8bf made stays while b.8bf is gone.
        EXPECT_EQ(c.tree, ListTree(work / "out\\")) << c.what;
        for (const auto &held : c.held) EXPECT_TRUE(HoldsBytes(work / "out\\" + held.first, held.second)) << c.what;
    }
}

// As when installing, a later entry of an earlier entry's file, in any letter case, is not written: the first stays.
TEST(BuilderExtract, ALaterEntryOfAnEarlierFileIsNotExtracted)
{
    ScratchFolder work;
    // "a.chm" and "A.CHM" differ only in letter case; r.txt shows that extraction goes on after
    // the duplicate.
    ASSERT_EQ(1, WriteWholeFile(work / "s.exe", BuildPackageImage(StubImage(), "P", "1",
                                                                  {{2, "a.chm", "first"}, {2, "A.CHM", "second"},
                                                                   {1, "r.txt", "r"}},
                                                                  nullptr, WithChecksums)));
    RunResult run = RunPxpack({"--extract", "s.exe", "out"}, work.path());
    // Exit status 1 reports the entry that was not written, while the first "a.chm" keeps its
    // "first" bytes.
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_EQ(std::vector<std::string>({"Help\\", "Help\\a.chm", "r.txt"}), ListTree(work / "out\\"));
    EXPECT_TRUE(HoldsBytes(work / "out\\Help\\a.chm", "first"));
    EXPECT_NE(std::string::npos, run.err.find("entry 1 'A.CHM' installs to the same file as entry 0 'a.chm'")) << run.err;
}

// Names reach Windows as ANSI text of the system's code page, so a package holds them in the code page it is built
// for: what the author wrote installs as written where the system has that code page, and what the code page cannot
// spell is refused at build. Run under a Western (1252) and a Cyrillic (1251) locale; skipped under others.
TEST(BuilderCodePage, NamesInstallAsTheAuthorWroteThem)
{
    // The names written into the package are read back and installed through the system's ANSI
    // code page, so the expected results depend on it.
    const UINT codePage = GetACP();
    if (codePage != 1252 && codePage != 1251) GTEST_SKIP() << "the ANSI code page is " << codePage;
    struct Case {
        std::string category, installName, folder;
        std::wstring shown;
    };
    std::vector<Case> cases;
    // A name typed or stored as a letter and a combining accent (as macOS stores names) installs composed.
    if (codePage == 1252) {
        cases.push_back({"plugins-8bf", "Caf\xC3\xA9 Filtre.8bf", "Plugins\\Adobe 8BF", L"Caf\u00E9 Filtre.8bf"});
        cases.push_back({"help", "\xC3\x9C" "ber.htm", "Help", L"\u00DCber.htm"});
        cases.push_back({"languages", "Cafe\xCC\x81 Noir.lng", "Languages", L"Caf\u00E9 Noir.lng"});
    } else {
        cases.push_back({"languages", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9.lng", "Languages",
                         L"\u0420\u0443\u0441\u0441\u043A\u0438\u0439.lng"});
        cases.push_back({"help", "\xD0\xB8\xCC\x86.htm", "Help", L"\u0439.htm"});
    }
    const std::string packageName = codePage == 1252 ? "Filtres Cafe\xCC\x81" : "\xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD1\x82\xD1\x80\xD1\x8B";
    ScratchFolder work, destination;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.bin", "bytes"));
    // The code page is given explicitly here; index 7 is the --name value, and indices 0 and 1 are
    // the --codepage option.
    std::vector<std::string> arguments = {"--codepage", std::to_string(codePage), "--stub", "stub.exe", "--out", "out.exe",
                                          "--name", packageName, "--version", "1"};
    for (const Case &c : cases) arguments.push_back(c.category + ":a.bin=" + c.installName);
    RunResult run = RunPxpackWide(arguments, work.path());
    ASSERT_EQ(0u, run.exitCode) << run.err;
    // The code page was chosen: no note about it.
    EXPECT_EQ("", run.err);
    std::string built;
    ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
    ASSERT_TRUE(LoadImageAsCatalogue(work, built));
    // A length of -1 converts up to the name's closing zero byte; the buffer is as large as the
    // name field.
    wchar_t shownName[PACKAGE_NAME_SIZE];
    // The package name is converted with CP_ACP, the same code page the installer hands names to
    // Windows in.
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, packageHeader.packageName, -1, shownName, PACKAGE_NAME_SIZE), 0);
    EXPECT_EQ(std::wstring(codePage == 1252 ? L"Filtres Caf\u00E9" : L"\u0424\u0438\u043B\u044C\u0442\u0440\u044B"),
              shownName);
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    // Each category folder must hold exactly one file, with the name shown composed where it was
    // packed as a letter and a combining mark.
    for (const Case &c : cases) EXPECT_EQ(std::vector<std::wstring>{c.shown}, WideNamesIn(destination / c.folder));
    RunResult check = RunPxpackWide({"--codepage", std::to_string(codePage), "--check", "out.exe"}, work.path());
    EXPECT_EQ(0u, check.exitCode) << check.out;

    // Without --codepage, a note says that names outside ASCII need the default code page; --quiet silences it.
    if (codePage == 1252) {
        // The same arguments without "--codepage N", so the builder falls back to its default code
        // page and adds its note.
        std::vector<std::string> unchosen(arguments.begin() + 2, arguments.end());
        run = RunPxpackWide(unchosen, work.path());
        EXPECT_EQ(0u, run.exitCode) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("note: names outside ASCII install as packed only")) << run.err;
        unchosen.insert(unchosen.begin(), "--quiet");
        run = RunPxpackWide(unchosen, work.path());
        EXPECT_EQ(0u, run.exitCode) << run.err;
        EXPECT_EQ("", run.err);
    }

    // What the code page cannot spell is refused with one line naming the character and its place, and nothing is
    // written.
    {
        std::vector<std::string> sparkle = arguments;
        // "Glow " is 5 characters, so the character the code page cannot spell is character 6,
        // counted in characters and not in UTF-8 bytes.
        sparkle[7] = "Glow \xE2\x9C\xA8";
        run = RunPxpackWide(sparkle, work.path());
        EXPECT_EQ(1u, run.exitCode) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("cannot pack --name: code page " + std::to_string(codePage) +
                                                  " cannot spell '\xE2\x9C\xA8' (U+2728) at character 6 of 'Glow "
                                                  "\xE2\x9C\xA8'"))
            << run.err;
    }
    const std::string foreign = codePage == 1252 ? "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9.lng"
                                                 : "Caf\xC3\xA9 Filtre.8bf";
    // out.exe is removed first, so a refused build that made one would show up in the tree
    // comparison.
    DeleteFileA((work / "out.exe").c_str());
    std::vector<std::string> before = ListTree(work.path());
    // The last file argument is replaced with a name in the other script, which the current code
    // page cannot spell.
    arguments.back() = "languages:a.bin=" + foreign;
    run = RunPxpackWide(arguments, work.path());
    EXPECT_EQ(1u, run.exitCode) << run.err;
    // A single line on stderr, naming the first character that cannot be spelled.
    EXPECT_EQ(1u, Lines(run.err).size()) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("code page " + std::to_string(codePage) + " cannot spell")) << run.err;
    EXPECT_EQ(before, ListTree(work.path()));
}
