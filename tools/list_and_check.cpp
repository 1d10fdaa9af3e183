// --list and --check: what a setup file holds, and every problem the installer would meet in it.
#include "list_and_check.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <vector>
#include <string>
#include "messages.h"
#include "printable_text.h"
#include "pxpack_common.h"
#include "setup_reading.h"
#include "../src/portable/entry_stream.h"
#include "../src/portable/lzma_chain.h"
#include "../src/portable/package_reader.h"
#include "../src/portable/verdict_words.h"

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

// The size of the entry's file once installed: its stored size, or the size that a compressed entry records; -1
// when that cannot be read or lies outside 1 to MAX_ENTRY_SIZE.
static int64_t InstalledSize(FILE *source, const EntryRecord *record)
{
    if (EntryKindOf(record)->coding == EntryCodingStored) return record->dataSize;
    int32_t size = 0;
    return ReadCompressedSize(source, record, &size) ? size : -1;
}


// The listing for scripts: one JSON object with the package's texts and every entry. "size" is the bytes the entry
// takes in the file, "installedSize" those of the file it installs (null when a compressed entry's cannot be read),
// "compression" "deflate", "lzma" or null.
static void PrintJsonListing(const PackageHeader &header, const EntryRecord *records, int32_t count, FILE *source,
                             const std::vector<RecordVerdict> &verdicts, const TextReading &reading)
{
    unsigned recorded = RecordedCodePage(&header);
    printf("{\"package\": %s, \"version\": %s, \"codePage\": %u, \"recordedCodePage\": %s, \"fileCount\": %d, "
           "\"entries\": [",
           JsonString(ReadableText(header.packageName, sizeof header.packageName, reading.codePage)).c_str(),
           JsonString(ReadableText(header.packageVersion, sizeof header.packageVersion, reading.codePage)).c_str(),
           reading.codePage,
           recorded != 0 ? std::to_string(recorded).c_str() : "null", (int)header.fileCount);
    for (int32_t i = 0; i < count; i++) {
        const EntryRecord *record = &records[i];
        char checksum[16] = "null";
        const EntryKindRow *kind = EntryKindOf(record);
        if (kind->checksummed)
            snprintf(checksum, sizeof checksum, "\"%08x\"", (unsigned)(uint32_t)record->reserved0);
        std::string compression = kind->compression != NULL ? JsonString(kind->compression) : "null";
        int64_t installedSize = InstalledSize(source, record);
        std::string installed = installedSize < 0 ? "null" : std::to_string(installedSize);
        printf("%s\n  {\"category\": %d, \"categoryName\": \"%s\", \"offset\": %d, \"size\": %d, "
               "\"installedSize\": %s, \"deflated\": %s, \"compression\": %s, \"crc32\": %s, \"name\": %s, "
               "\"installed\": %s}",
               i == 0 ? "" : ",", (int)record->category, CategoryName(record->category), (int)record->dataOffset,
               (int)record->dataSize, installed.c_str(), kind->coding == EntryCodingDeflate ? "true" : "false",
               compression.c_str(), checksum,
               JsonString(ReadableText(record->name, sizeof record->name, reading.codePage)).c_str(),
               verdicts[(size_t)i].fate == RecordInstalled ? "true" : "false");
    }
    printf("%s]}\n", count > 0 ? "\n" : "");
}

// What the listing says after an entry the installer does not install as it stands, from its verdict.
static std::string ListingNote(const RecordVerdict &verdict)
{
    VerdictReason reason = ReasonOfVerdict(&verdict);
    std::string detail;
    if (reason == ReasonNameRefused) detail = NameProblemText(verdict.nameProblem);
    if (reason == ReasonSameFile) detail = std::to_string(verdict.sameFileAs);
    std::string words = WordsWith(WordsOfReason(reason)->listing, detail);
    return words.empty() ? std::string() : "  (" + words + ")";
}

int ListSetup(const std::string &path, bool json, const CodePageTraits &traits, const TextReading &reading)
{
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    FILE *stream = NULL;
    std::string refusal;
    if (OpenSetup(path, Quoted(path), &stream, &header, &records, &count, &refusal) != PackageLoaded) {
        PrintError(refusal);
        return ExitFailed;
    }
    std::vector<RecordVerdict> verdicts = JudgeSetup(header.fileCount, records, count, traits);
    if (verdicts.size() != (size_t)count) {
        PrintError("not enough memory to compare the entries' names");
        fclose(stream);
        free(records);
        return ExitFailed;
    }
    if (json) {
        PrintJsonListing(header, records, count, stream, verdicts, reading);
        fclose(stream);
        free(records);
        return ExitOk;
    }
    printf("package:   %s\n", PrintableText(header.packageName, sizeof header.packageName, reading.codePage).c_str());
    printf("version:   %s\n", PrintableText(header.packageVersion, sizeof header.packageVersion, reading.codePage).c_str());
    printf("fileCount: %d\n", (int)header.fileCount);
    printf("entries:   %d\n", (int)count);
    printf("codepage:  %s\n", ReadingCodePage(reading, header.packageName, header.packageVersion, records, count).c_str());
    // "stored" is what the entry takes in the file, "installed" the size of the file it gives, marked as its kind
    // says (a '*' for deflated entries, a '#' for LZMA ones), with a note under the listing for each mark shown.
    bool shown[ENTRY_KIND_COUNT] = {};
    printf("%-15s %10s %10s %11s  %-8s  %s\n", "category", "offset", "stored", "installed", "crc-32", "name");
    for (int32_t i = 0; i < count; i++) {
        const EntryRecord *record = &records[i];
        char checksum[16];
        const EntryKindRow *kind = EntryKindOf(record);
        if (kind->checksummed)
            snprintf(checksum, sizeof checksum, "%08x", (unsigned)(uint32_t)record->reserved0);
        else
            snprintf(checksum, sizeof checksum, "none");
        int64_t installedSize = InstalledSize(stream, record);
        std::string installed = (installedSize < 0 ? "?" : std::to_string(installedSize)) +
                                kind->listMark;
        // The name as the installer reads it: up to a zero byte, whatever the record's length says.
        printf("%-2d %-12s %10d %10d %11s  %-8s  %s", (int)record->category, CategoryName(record->category),
               (int)record->dataOffset, (int)record->dataSize, installed.c_str(), checksum,
               PrintableText(record->name, sizeof record->name, reading.codePage).c_str());
        printf("%s\n", ListingNote(verdicts[(size_t)i]).c_str());
        shown[kind->kind] = true;
    }
    // The note of each mark shown, once (kinds that share a mark share its note), in the table's order.
    std::vector<const char *> printed;
    for (int k = 0; k < ENTRY_KIND_COUNT; k++) {
        const EntryKindRow *row = EntryKindRowOf((EntryKind)k);
        if (!shown[k] || row->listNote == NULL ||
            std::find(printed.begin(), printed.end(), row->listNote) != printed.end())
            continue;
        printf("%s %s\n", row->listMark, row->listNote);
        printed.push_back(row->listNote);
    }
    fclose(stream);
    free(records);
    return ExitOk;
}

// What the installer would make of one entry that it visits, or "" when it installs it; source is open on the setup
// file, for the checksum, which is streamed through buffer.
static std::string EntryProblem(const std::vector<RecordVerdict> &verdicts, const EntryRecord *records, int32_t count,
                                int32_t index, FILE *source, std::vector<unsigned char> *buffer, LzmaChain *chain,
                                unsigned codePage)
{
    std::string problem = VerdictProblem(verdicts, records, index, codePage);
    const EntryRecord *record = &records[index];
    if (!problem.empty() || !EntryKindOf(record)->checksummed) return problem;
    return StreamProblem(
        StreamEntryOfRecords(source, records, count, index, chain, buffer->data(), buffer->size(), NULL, NULL), record);
}

// Reports the problems the installer would meet in the first fileCount records; returns how many.
static int CountEntryProblems(const std::string &path, const PackageHeader &header, const EntryRecord *records,
                              int32_t count, FILE *source, const std::vector<RecordVerdict> &verdicts, int *checked,
                              unsigned codePage)
{
    int problems = 0;
    // The installer walks the first fileCount records and succeeds only when it writes that many files.
    std::string countProblem = FileCountProblem(header, count);
    if (!countProblem.empty()) {
        printf("%s: %s\n", path.c_str(), countProblem.c_str());
        problems++;
    }
    std::vector<unsigned char> buffer(ENTRY_BUFFER_SIZE);
    // Carried from each entry of an LZMA chain to the next; without it, each decodes its chain from the start alone.
    LzmaChain *chain = NewLzmaChain();
    for (int32_t i = 0; i < count; i++) {
        if (verdicts[(size_t)i].fate == RecordNotVisited) continue;
        std::string problem = EntryProblem(verdicts, records, count, i, source, &buffer, chain, codePage);
        if (!problem.empty()) {
            printf("%s: %s %s\n", path.c_str(), EntryLabel(i, &records[i], codePage).c_str(), problem.c_str());
            problems++;
        } else if (EntryKindOf(&records[i])->checksummed) {
            (*checked)++;
        }
    }
    FreeLzmaChain(chain);
    return problems;
}

// Reads the setup file as the installer would: the same reader, name rules and checksum; one line per problem.
int CheckSetup(const std::string &path, const CodePageTraits &traits, const TextReading &reading)
{
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    FILE *source = NULL;
    std::string refusal;
    if (OpenSetup(path, "the file", &source, &header, &records, &count, &refusal) != PackageLoaded) {
        printf("%s: %s; the installer refuses it\n", path.c_str(), refusal.c_str());
        return ExitFailed;
    }
    int checked = 0;
    std::vector<RecordVerdict> verdicts = JudgeSetup(header.fileCount, records, count, traits);
    if (verdicts.size() != (size_t)count) {
        printf("%s: not enough memory to compare the entries' names\n", path.c_str());
        fclose(source);
        free(records);
        return ExitFailed;
    }
    int problems = CountEntryProblems(path, header, records, count, source, verdicts, &checked, reading.codePage);
    fclose(source);
    int32_t installed = 0;
    for (const RecordVerdict &verdict : verdicts) installed += verdict.fate != RecordNotVisited;
    printf("%s: %d of %d entries to install verified by CRC-32; names read in code page %s; %d problem%s\n",
           PrintableUtf8(path).c_str(), checked, (int)installed, ReadingCodePage(reading, header.packageName, header.packageVersion, records, count).c_str(),
           problems, problems == 1 ? "" : "s");
    free(records);
    return problems == 0 ? ExitOk : ExitFailed;
}
