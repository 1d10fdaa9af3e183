// --list and --check: what a setup file holds, and every problem the installer would meet in it.
#include "list_and_check.h"

#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <vector>
#include <string>
#include "messages.h"
#include "printable_text.h"
#include "pxpack_common.h"
#include "setup_reading.h"
#include "setup_walk.h"
#include "../src/portable/entry_stream.h"
#include "../src/portable/package_reader.h"

// text as a JSON string: quotes, backslashes and control characters escaped, the rest (UTF-8) as it is.
static std::string JsonString(const std::string &text)
{
    std::string json = "\"";
    for (char c : text) {
        unsigned char byte = (unsigned char)c;
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// What --list carries through the walk.
struct Listing {
    const JudgedSetup *setup = NULL;
    const TextReading *reading = NULL;
    bool shown[ENTRY_KIND_COUNT] = {};  // the kinds whose mark the table showed
};

// One entry of the listing for scripts.
static void TakeJsonEntry(void *context, const RecordAtHand &at)
{
    const Listing *listing = (const Listing *)context;
    const EntryRecord *record = at.record;
    char checksum[16] = "null";
    const EntryKindRow *kind = EntryKindOf(record);
    if (kind->checksummed) snprintf(checksum, sizeof checksum, "\"%08x\"", (unsigned)(uint32_t)record->reserved0);
    std::string compression = kind->compression != NULL ? JsonString(kind->compression) : "null";
    int64_t installedSize = InstalledSize(listing->setup->stream, record);
    std::string installed = installedSize < 0 ? "null" : std::to_string(installedSize);
    printf("%s\n  {\"category\": %d, \"categoryName\": \"%s\", \"offset\": %d, \"size\": %d, "
           "\"installedSize\": %s, \"deflated\": %s, \"compression\": %s, \"crc32\": %s, \"name\": %s, "
           "\"installed\": %s}",
           at.index == 0 ? "" : ",", (int)record->category, CategoryName(record->category), (int)record->dataOffset,
           (int)record->dataSize, installed.c_str(), kind->coding == EntryCodingDeflate ? "true" : "false",
           compression.c_str(), checksum,
           JsonString(ReadableText(record->name, sizeof record->name, listing->reading->codePage)).c_str(),
           at.verdict->fate == RecordInstalled ? "true" : "false");
}

// The listing for scripts: one JSON object with the package's texts and every entry. "size" is the bytes the entry
// takes in the file, "installedSize" those of the file it installs (null when a compressed entry's cannot be read),
// "compression" "deflate", "lzma" or null.
static void PrintJsonListing(Listing *listing)
{
    const PackageHeader &header = listing->setup->header;
    unsigned codePage = listing->reading->codePage;
    unsigned recorded = RecordedCodePage(&header);
    printf("{\"package\": %s, \"version\": %s, \"codePage\": %u, \"recordedCodePage\": %s, \"fileCount\": %d, "
           "\"entries\": [",
           JsonString(ReadableText(header.packageName, sizeof header.packageName, codePage)).c_str(),
           JsonString(ReadableText(header.packageVersion, sizeof header.packageVersion, codePage)).c_str(), codePage,
           recorded != 0 ? std::to_string(recorded).c_str() : "null", (int)header.fileCount);
    RecordReader reader;
    reader.wording = WordsOfListing;
    reader.context = listing;
    reader.take = TakeJsonEntry;
    WalkRecords(*listing->setup, reader);
    printf("%s]}\n", listing->setup->count > 0 ? "\n" : "");
}

// One row of the table: "stored" is what the entry takes in the file, "installed" the size of the file it gives,
// marked as its kind says (a '*' for deflated entries, a '#' for LZMA ones), and a note after an entry the installer
// does not install as it stands.
static void TakeTableRow(void *context, const RecordAtHand &at)
{
    Listing *listing = (Listing *)context;
    const EntryRecord *record = at.record;
    char checksum[16];
    const EntryKindRow *kind = EntryKindOf(record);
    if (kind->checksummed)
        snprintf(checksum, sizeof checksum, "%08x", (unsigned)(uint32_t)record->reserved0);
    else
        snprintf(checksum, sizeof checksum, "none");
    int64_t installedSize = InstalledSize(listing->setup->stream, record);
    std::string installed = (installedSize < 0 ? "?" : std::to_string(installedSize)) + kind->listMark;
    // The name as the installer reads it: up to a zero byte, whatever the record's length says.
    printf("%-2d %-12s %10d %10d %11s  %-8s  %s", (int)record->category, CategoryName(record->category),
           (int)record->dataOffset, (int)record->dataSize, installed.c_str(), checksum,
           PrintableText(record->name, sizeof record->name, listing->reading->codePage).c_str());
    printf("%s\n", at.verdictWords.empty() ? "" : ("  (" + at.verdictWords + ")").c_str());
    listing->shown[kind->kind] = true;
}

int ListSetup(const std::string &path, bool json, const CodePageTraits &traits, const TextReading &reading)
{
    JudgedSetup setup;
    std::string refusal;
    if (OpenJudgedSetup(path, Quoted(path), traits, &setup, &refusal) != SetupJudged) {
        PrintError(refusal);
        return ExitFailed;
    }
    Listing listing;
    listing.setup = &setup;
    listing.reading = &reading;
    if (json) {
        PrintJsonListing(&listing);
        return ExitOk;
    }
    const PackageHeader &header = setup.header;
    printf("package:   %s\n", PrintableText(header.packageName, sizeof header.packageName, reading.codePage).c_str());
    printf("version:   %s\n",
           PrintableText(header.packageVersion, sizeof header.packageVersion, reading.codePage).c_str());
    printf("fileCount: %d\n", (int)header.fileCount);
    printf("entries:   %d\n", (int)setup.count);
    printf("codepage:  %s\n",
           ReadingCodePage(reading, header.packageName, header.packageVersion, setup.records, setup.count).c_str());
    printf("%-15s %10s %10s %11s  %-8s  %s\n", "category", "offset", "stored", "installed", "crc-32", "name");
    RecordReader reader;
    reader.wording = WordsOfListing;
    reader.context = &listing;
    reader.take = TakeTableRow;
    WalkRecords(setup, reader);
    // The note of each mark shown, once (kinds that share a mark share its note), in the table's order.
    std::vector<const char *> printed;
    for (int k = 0; k < ENTRY_KIND_COUNT; k++) {
        const EntryKindRow *row = EntryKindRowOf((EntryKind)k);
        if (!listing.shown[k] || row->listNote == NULL ||
            std::find(printed.begin(), printed.end(), row->listNote) != printed.end())
            continue;
        printf("%s %s\n", row->listMark, row->listNote);
        printed.push_back(row->listNote);
    }
    return ExitOk;
}

// What --check carries through the walk.
struct Checking {
    const std::string *path = NULL;
    unsigned codePage = 0;
    int problems = 0;
    int visited = 0;  // the records the installer comes to, which it must install
    int checked = 0;  // those of them verified by their CRC-32
};

// One line for a record the installer comes to and would not install as it stands.
static void TakeCheckedEntry(void *context, const RecordAtHand &at)
{
    Checking *checking = (Checking *)context;
    if (!at.visited) return;
    checking->visited++;
    std::string problem = at.verdictWords.empty() ? at.problem : at.verdictWords;
    if (!problem.empty()) {
        printf("%s: %s %s\n", checking->path->c_str(), EntryLabel(at.index, at.record, checking->codePage).c_str(),
               problem.c_str());
        checking->problems++;
    } else if (EntryKindOf(at.record)->checksummed) {
        checking->checked++;
    }
}

// Reads the setup file as the installer would: the same reader, name rules and checksum; one line per problem.
int CheckSetup(const std::string &path, const CodePageTraits &traits, const TextReading &reading)
{
    JudgedSetup setup;
    std::string refusal;
    // Every opening is named, so that a new one cannot reach the author without a decision about its words.
    switch (OpenJudgedSetup(path, "the file", traits, &setup, &refusal)) {
    case SetupRefused: printf("%s: %s; the installer refuses it\n", path.c_str(), refusal.c_str()); return ExitFailed;
    case SetupNotJudged: printf("%s: %s\n", path.c_str(), refusal.c_str()); return ExitFailed;
    case SetupJudged: break;
    }
    Checking checking;
    checking.path = &path;
    checking.codePage = setup.codePage;
    // The installer walks the first fileCount records and succeeds only when it writes that many files.
    std::string countProblem = FileCountProblem(setup.header, setup.count);
    if (!countProblem.empty()) {
        printf("%s: %s\n", path.c_str(), countProblem.c_str());
        checking.problems++;
    }
    RecordReader reader;
    reader.wording = WordsOfCheck;
    reader.readsBytes = true;
    reader.context = &checking;
    reader.take = TakeCheckedEntry;
    WalkRecords(setup, reader);
    printf("%s: %d of %d entries to install verified by CRC-32; names read in code page %s; %d problem%s\n",
           PrintableUtf8(path).c_str(), checking.checked, checking.visited,
           ReadingCodePage(reading, setup.header.packageName, setup.header.packageVersion, setup.records, setup.count)
               .c_str(),
           checking.problems, checking.problems == 1 ? "" : "s");
    return checking.problems == 0 ? ExitOk : ExitFailed;
}
