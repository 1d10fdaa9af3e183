// The package's recorded code page: where the reader finds it and when it does not count, the installer's decision
// on names for another code page, and the message that names both code pages.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "src/portable/code_page_fit.h"
#include "src/portable/code_pages.h"
#include "src/portable/package_reader.h"
#include "src/ui/code_page_message.h"

namespace {

// A header whose version field holds version, then zeros, then the given bytes at the record's place.
PackageHeader HeaderWith(const std::string &version, const std::string &recordBytes = std::string())
{
    // Zeroing first means every byte after the version, including the record's place when
    // recordBytes is empty, reads as zero, so the "older package" case needs no extra bytes.
    PackageHeader header;
    memset(&header, 0, sizeof header);
    header.fileCount = 1;
    // The version is copied without a terminator; the zeroed header supplies it. A version of
    // VERSION_CODE_PAGE_RECORD_AT characters leaves no zero before the record, the case the reader
    // must reject.
    memcpy(header.packageVersion, version.data(), version.size());
    memcpy(header.packageVersion + VERSION_CODE_PAGE_RECORD_AT, recordBytes.data(), recordBytes.size());
    return header;
}

// The record as the builder writes it: "CPAG" and the code page, little-endian.
std::string Record(uint32_t codePage)
{
    // Little-endian, least significant byte first: 932 is 0x3A4, so the bytes are A4 03 00 00
    // after "CPAG".
    const char number[4] = {(char)(codePage & 0xFF), (char)((codePage >> 8) & 0xFF), (char)((codePage >> 16) & 0xFF),
                            (char)(codePage >> 24)};
    return "CPAG" + std::string(number, 4);
}

// The name is copied without a terminator and nameLength gives its end. dataSize defaults to 1 so
// the entry counts as one that is written; 0 gives an entry without data.
EntryRecord Entry(const std::string &name, int32_t dataSize = 1)
{
    EntryRecord record;
    memset(&record, 0, sizeof record);
    record.category = 1;
    record.dataSize = dataSize;
    record.nameLength = (int32_t)name.size();
    memcpy(record.name, name.data(), name.size());
    return record;
}

}  // namespace

// A record counts only with the tag "CPAG", placed after a version that ended before it, and
// naming one of the ANSI code pages. UTF-8, OEM, zero and out-of-range numbers all read as 0, the
// same as no record.
TEST(CodePageRecord, ReaderTakesOnlyAWholeRecordAfterTheVersion)
{
    const struct {
        const char *what;
        PackageHeader header;
        unsigned recorded;
    } cases[] = {
        {"as the builder writes it", HeaderWith("1.2", Record(932)), 932},
        {"after the longest version that leaves room", HeaderWith(std::string(MAX_RECORDED_VERSION_LENGTH, 'V'), Record(1251)), 1251},
        {"an older package: zeros", HeaderWith("1.2"), 0},
        {"a version of an older builder running through the record's bytes",
         HeaderWith(std::string(VERSION_CODE_PAGE_RECORD_AT, 'V'), Record(932)), 0},
        {"another tag", HeaderWith("1.2", "CPAH" + Record(932).substr(4)), 0},
        {"UTF-8, no ANSI code page", HeaderWith("1.2", Record(65001)), 0},
        {"an OEM code page", HeaderWith("1.2", Record(437)), 0},
        {"no code page at all", HeaderWith("1.2", Record(0)), 0},
        {"a number far beyond any code page", HeaderWith("1.2", Record(0x80000000u + 932)), 0},
    };
    // 0 from RecordedCodePage means "no record", whatever the bytes held.
    for (const auto &c : cases) EXPECT_EQ(c.recorded, RecordedCodePage(&c.header)) << c.what;
    // The version reads as before, up to its zero.
    EXPECT_STREQ("1.2", cases[0].header.packageVersion);
}

// CodePageRefusal returns the recorded code page when the package must be refused, and 0 when it
// may install.
TEST(CodePageRecord, NamesOutsideAsciiForAnotherCodePageAreRefused)
{
    const std::string japanese = "\x93\xFA\x96\x7B.dll"; // 日本.dll in code page 932
    const std::string western = "Caf\xE9.txt";         // Café.txt in code page 1252
    const struct {
        const char *what;
        unsigned recorded;  // 0: no record
        std::vector<EntryRecord> records;
        int32_t fileCount;
        std::string packageName;
        unsigned system;
        // The expected refusal: the recorded code page, or 0 where installing goes ahead.
        unsigned refused;
    } cases[] = {
        {"ASCII names install under any code page", 932, {Entry("a.dll"), Entry("b.txt")}, 2, "P", 1252, 0},
        {"a name outside ASCII for another code page", 932, {Entry("a.dll"), Entry(japanese)}, 2, "P", 1252, 932},
        {"the same the other way round", 1252, {Entry(western)}, 1, "P", 932, 1252},
        {"a name outside ASCII for this code page", 932, {Entry(japanese)}, 1, "P", 932, 0},
        {"no record: as older installers did", 0, {Entry(japanese)}, 1, "P", 1252, 0},
        {"a system set to UTF-8 reads no ANSI code page", 1252, {Entry(western)}, 1, "P", 65001, 1252},
        {"only after fileCount, never written", 932, {Entry("a.dll"), Entry(japanese)}, 1, "P", 1252, 0},
        {"only in an entry without data, never written", 932, {Entry(japanese, 0)}, 1, "P", 1252, 0},
        {"a negative fileCount writes nothing", 932, {Entry(japanese)}, -1, "P", 1252, 0},
        {"only the package name: the files get their names", 932, {Entry("a.dll")}, 1, "\x93\xFA", 1252, 0},
    };
    for (const auto &c : cases) {
        // The version "1" is short, so the record sits after its zero. fileCount is then
        // overwritten, replacing the 1 that HeaderWith set.
        PackageHeader header = c.recorded != 0 ? HeaderWith("1", Record(c.recorded)) : HeaderWith("1");
        header.fileCount = c.fileCount;
        memcpy(header.packageName, c.packageName.data(), c.packageName.size());
        // The record array's own length is passed apart from header.fileCount, so the cases with a
        // smaller or negative fileCount show that the header's count bounds which names are
        // checked.
        EXPECT_EQ(c.refused, CodePageRefusal(&header, c.records.data(), (int32_t)c.records.size(), c.system)) << c.what;
    }
}

TEST(CodePageRecord, MessageNamesBothLanguagesAndWhatToDo)
{
    char message[CODE_PAGE_MESSAGE_SIZE];
    // The recorded code page is 932 and the system's is 1252; the expected text names both
    // languages and both numbers.
    CodePageRefusalMessage(932, 1252, message, sizeof message);
    EXPECT_STREQ("This setup file is for systems whose language for non-Unicode programs is Japanese (code page 932). "
                 "This system's is Western European (code page 1252): its files would get other names here, so "
                 "nothing was installed.\n\nPlease obtain the setup file made for your language, or set the language "
                 "for non-Unicode programs to Japanese and restart Windows.\nExit.",
                 message);
    // A system code page without a language of the table is named by its number alone.
    CodePageRefusalMessage(1252, 65001, message, sizeof message);
    // 65001 has no entry in the table, so the message falls back to the number alone.
    EXPECT_NE(nullptr, strstr(message, "Western European (code page 1252). This system's is code page 65001: "))
        << message;
    // The longest names and numbers fit whole.
    CodePageRefusalMessage(950, 4294967295u, message, sizeof message);
    // 4294967295 is the largest 32-bit number, ten digits, and must not push the closing text out
    // of the buffer.
    EXPECT_NE(nullptr, strstr(message, "code page 4294967295: ")) << message;
    EXPECT_NE(nullptr, strstr(message, "to Traditional Chinese and restart Windows.\nExit.")) << message;
    // A room too small still ends the text inside it.
    char small[17];
    // Filling with 'x' and passing one byte less than the array shows whether anything is written
    // past the given size.
    memset(small, 'x', sizeof small);
    CodePageRefusalMessage(932, 1252, small, sizeof small - 1);
    // 16 bytes hold the first 15 characters and the terminator.
    EXPECT_STREQ("This setup file", small);
    EXPECT_EQ('x', small[sizeof small - 1]);
}

TEST(CodePageRecord, TableHoldsTheFourteenAnsiCodePagesOnce)
{
    const unsigned expected[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
    // The table is checked in ascending order against the fourteen numbers, so a duplicate or a
    // missing page would shift every later entry.
    ASSERT_EQ(sizeof expected / sizeof expected[0], kAnsiCodePageCount);
    for (size_t i = 0; i < kAnsiCodePageCount; i++) EXPECT_EQ(expected[i], kAnsiCodePages[i].number);
    EXPECT_STREQ("Japanese", AnsiCodePageLanguage(932));
    // A code page outside the table gets a null language, which is what makes the message above
    // use its number alone.
    EXPECT_EQ(nullptr, AnsiCodePageLanguage(65001));
}
