// The installer and pxpack --check give one answer for every record: each case is a package made on the fly, judged
// by the installer's own reader, record verdict and checksum, by the installer's run where the system's code page is
// the case's, and by --check, and the records that each leaves out must be the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "fixtures.h"
#include "pxpack_runner.h"
#include "src/ui/globals.h"
#include "src/win32/install_run.h"
#include "src/portable/record_verdict.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_reader.h"
#include "src/win32/code_page_traits.h"
#include "tools/package_writer.h"

namespace {

// What one reader makes of a package: refused whole, or the records it does not install.
struct Answer {
    bool refusedWhole = false;
    std::set<int32_t> notInstalled;
    bool operator==(const Answer &other) const
    {
        return refusedWhole == other.refusedWhole && notInstalled == other.notInstalled;
    }
};

std::ostream &operator<<(std::ostream &out, const Answer &answer)
{
    if (answer.refusedWhole) return out << "refused whole";
    out << "not installed: {";
    for (int32_t index : answer.notInstalled) out << " " << index;
    return out << " }";
}

// The installer's decision, from its own functions: the reader, the record verdict in the code page's traits as the
// installer fills them, and the checksum of each record it would write.
Answer InstallerDecision(const std::string &path, UINT codePage)
{
    Answer answer;
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    if (ReadPackageFile(path.c_str(), &header, &records, &count) != PackageLoaded) {
        answer.refusedWhole = true;
        return answer;
    }
    static CodePageTraits traits;
    FillCodePageTraits(codePage, &traits);
    std::vector<RecordVerdict> verdicts((size_t)count);
    EXPECT_EQ(1, JudgeRecords(header.fileCount, records, count, &traits, verdicts.data()));
    FILE *source = fopen(path.c_str(), "rb");
    static unsigned char buffer[1 << 16];
    for (int32_t i = 0; i < count && i < header.fileCount; i++) {
        bool written = verdicts[(size_t)i].fate == RecordInstalled && verdicts[(size_t)i].nameProblem == NameFine &&
                       StreamEntry(source, &records[i], buffer, sizeof buffer, NULL, NULL) == EntryStreamed;
        if (!written) answer.notInstalled.insert(i);
    }
    if (source != NULL) fclose(source);
    free(records);
    return answer;
}

// The installer's run itself, into a new folder, where the system's code page is the case's.
Answer InstallerRun(const ScratchFolder &work, const std::string &image)
{
    Answer answer;
    if (!LoadImageAsCatalogue(work, image)) {
        answer.refusedWhole = true;
        return answer;
    }
    std::string destination = work / "new folder\\deeper\\";
    RunInstall(destination.c_str(),
               [](void *context, int32_t index, const RecordVerdict *verdict, ExtractOutcome written, const char *,
                  DWORD) {
                   bool installed = verdict->fate == RecordInstalled && written == ExtractWritten;
                   if (!installed && verdict->fate != RecordNotVisited) ((Answer *)context)->notInstalled.insert(index);
               },
               &answer, NULL);
    return answer;
}

// --check's answer: every line that names an entry is one that the installer leaves out.
Answer CheckAnswer(const ScratchFolder &work, UINT codePage)
{
    Answer answer;
    RunResult run = RunPxpack({"--codepage", std::to_string(codePage), "--check", "s.exe"}, work.path());
    for (size_t start = 0; start < run.out.size();) {
        size_t end = run.out.find('\n', start);
        if (end == std::string::npos) end = run.out.size();
        std::string line = run.out.substr(start, end - start);
        size_t entry = line.find(": entry ");
        if (entry != std::string::npos) answer.notInstalled.insert((int32_t)strtol(line.c_str() + entry + 8, NULL, 10));
        else if (line.find("the installer refuses it") != std::string::npos) answer.refusedWhole = true;
        start = end + 1;
    }
    EXPECT_EQ(answer.refusedWhole || !answer.notInstalled.empty() ? 1u : 0u, run.exitCode) << run.out << run.err;
    return answer;
}

}  // namespace

TEST(VerdictAgreement, TheInstallerAndCheckLeaveOutTheSameRecords)
{
    const std::string longName(256, 'n');
    struct Case {
        const char *what;
        UINT codePage;
        std::vector<FixtureFile> files;
        std::function<void(std::string &)> damage;
        Answer expected;
    };
    const Case cases[] = {
        {"destination files first", 1252, {{1, "readme.txt", "r"}, {2, "a.htm", "h"}}, nullptr, {}},
        {"letter case", 1252, {{3, "Glow.8bf", "1"}, {3, "GLOW.8BF", "2"}}, nullptr, {false, {1}}},
        {"letters outside ASCII", 1252, {{1, "\xE9t\xE9.txt", "1"}, {1, "\xC9T\xC9.txt", "2"}}, nullptr, {false, {1}}},
        {"the same name twice", 1252, {{2, "a.chm", "1"}, {2, "a.chm", "2"}}, nullptr, {false, {1}}},
        {"a subfolder in the name", 1252, {{3, "x.dll", "1"}, {1, "Plugins/x.dll", "2"}}, nullptr, {false, {1}}},
        {"double-byte letters", 932,
         {{1, "e\x82\x60.txt", "1"}, {1, "e\x82\x81.txt", "2"}, {1, "\x84\x46x", "3"}, {1, "\x84\x76x", "4"},
          {1, "\x83\xB6x", "5"}, {1, "\x83\xD6x", "6"}},
         nullptr, {false, {1, 3, 5}}},
        {"lone lead bytes", 932, {{1, "abc\x81", "1"}, {1, "x\x81.txt", "2"}, {1, "ok.txt", "3"}}, nullptr,
         {false, {0, 1}}},
        {"a trail byte no character takes", 949, {{1, "a\x81\x5B" "b", "1"}, {1, "a\x81\x41" "b", "2"}}, nullptr,
         {false, {0}}},
        {"a trail byte equal to a backslash", 932, {{1, "\x95\x5Cnul", "1"}}, nullptr, {}},
        {"the same bytes in a single-byte code page", 1252, {{1, "\x95\x5Cnul", "1"}}, nullptr, {false, {0}}},
        // Where a second library's tables (glibc's) once differed from the system's: lead bytes of rows for the
        // user's own characters (949 C9 and FE, 950 81), their pairs, and letters whose upper case differs.
        {"lead bytes of the user's rows, alone", 949, {{1, "a\xC9.txt", "1"}, {1, "ab\xFE", "2"}, {1, "ok.txt", "3"}},
         nullptr, {false, {0, 1}}},
        {"a lead byte of the user's rows, alone", 950, {{1, "ab\x81", "1"}, {1, "\x81.txt", "2"}}, nullptr,
         {false, {0, 1}}},
        {"pairs of the user's rows", 949, {{1, "\xC9\xA1", "1"}, {1, "\xFE\xFE.txt", "2"}}, nullptr, {}},
        {"a pair of the user's rows", 936, {{1, "\xA1\x40", "1"}}, nullptr, {}},
        {"a pair of the user's rows ending in a backslash", 950, {{1, "\x81\x5C" "evil.txt", "1"}}, nullptr, {}},
        {"dotless i", 1254, {{1, "i.txt", "1"}, {1, "\xFD.txt", "2"}, {1, "I.txt", "3"}}, nullptr, {false, {2}}},
        {"dotless i in Korean", 949, {{1, "i.txt", "1"}, {1, "\xA9\xA5.txt", "2"}}, nullptr, {}},
        {"final sigma and micro sign", 1253,
         {{1, "\xF3.txt", "1"}, {1, "\xF2.txt", "2"}, {1, "\xEC.txt", "3"}, {1, "\xB5.txt", "4"}, {1, "\xD3.txt", "5"}},
         nullptr, {false, {4}}},
        {"a short name's shape, a category folder as a file, COM0", 1252,
         {{3, "LongPluginName.dll", "1"}, {3, "LONGPL~1.DLL", "2"}, {1, "Plugins", "3"}, {3, "ecw", "4"},
          {1, "COM0.txt", "5"}, {1, "~$tilde.txt", "6"}},
         nullptr, {false, {1, 2, 3, 4}}},
        {"a part of 256 characters", 1252, {{1, longName, "1"}, {1, "ok.txt", "2"}}, nullptr, {false, {0}}},
        {"records that share their bytes", 1252, {{1, "a.txt", "alpha"}, {1, "b.txt", "bravo"}},
         [](std::string &i) { PatchLe32(i, DirectoryRecordOffset(i, 1) + ENTRY_DATA_OFFSET_AT, (int32_t)EntryDataPosition(i, 0)); },
         {true, {}}},
        {"a changed byte", 1252, {{1, "a.txt", "alpha"}, {1, "b.txt", "bravo"}},
         [](std::string &i) { i[EntryDataPosition(i, 0)] ^= 1; }, {false, {0}}},
    };
    for (const Case &c : cases) {
        ScratchFolder work;
        std::string image = BuildPackageImage(StubImage(), "Agreement", "1", c.files, nullptr, WithChecksums);
        ASSERT_FALSE(image.empty()) << c.what;
        if (c.damage) c.damage(image);
        ASSERT_EQ(1, WriteWholeFile(work / "s.exe", image)) << c.what;
        Answer decision = InstallerDecision(work / "s.exe", c.codePage);
        EXPECT_EQ(c.expected, decision) << c.what;
        EXPECT_EQ(decision, CheckAnswer(work, c.codePage)) << c.what;
        if (GetACP() == c.codePage) {
            EXPECT_EQ(decision, InstallerRun(work, image)) << c.what;
        }
    }
}
