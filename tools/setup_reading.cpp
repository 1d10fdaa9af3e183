// A setup file read as the installer reads it: the reader's refusals, the verdicts, an entry's stream result in words.
#include "setup_reading.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "entry_lzma.h"
#include "folder_access.h"
#include "package_text.h"
#include "printable_text.h"
#include "../src/portable/entry_stream.h"

// Why the reader (the installer's own) refused a setup file open in stream, in one line about subject ("'x.exe'",
// "the file"). The installer needs no more than its verdict; an author needs to know whether the file has a package
// at all, so the trailer's mark decides between no package, another version and damage.
static std::string ReadRefusal(PackageReadResult result, const std::string &subject, FILE *stream)
{
    PackageTrailer trailer;
    long packageEnd = 0;
    int marked = ReadPackageTrailer(stream, &trailer, &packageEnd) &&
                 memcmp(trailer.magic, kPackageMagic, MAGIC_SIZE) == 0;
    if ((result == PackageEmpty || result == PackageWrongVersion || result == PackageDamaged) && !marked)
        return subject + " holds no package at its end: it is no setup file made by pxpack, or one cut short (a "
                         "download that stopped early: download it again)";
    // Every result is named, so that a new one cannot reach the author without a decision about its words.
    switch (result) {
    case PackageEmpty: return subject + " holds no package";
    case PackageWrongVersion: return subject + " holds a package of another format version (not 1.0)";
    case PackageNoMemory: return subject + ": not enough memory for the package directory";
    case PackageDamaged: return subject + " is damaged: a piece of its package lies outside the file (cut short?)";
    case PackageUnreadable: return subject + " cannot be read";
    case PackageLoaded: break;
    }
    return subject + " was read";
}

PackageReadResult OpenSetup(const std::string &path, const std::string &subject, FILE **stream, PackageHeader *header,
                            EntryRecord **records, int32_t *count, std::string *refusal)
{
    std::string reason;
    *stream = OpenRegularFile(path, &reason);
    if (*stream == NULL) {
        *refusal = "cannot read " + subject + ": " + reason;
        return PackageUnreadable;
    }
    PackageReadResult result = ReadPackageStream(*stream, header, records, count);
    if (result != PackageLoaded) {
        *refusal = ReadRefusal(result, subject, *stream);
        fclose(*stream);
        *stream = NULL;
    }
    return result;
}

unsigned RecordedCodePageOf(const std::string &path)
{
    FILE *stream = NULL;
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    std::string refusal;
    if (OpenSetup(path, Quoted(path), &stream, &header, &records, &count, &refusal) != PackageLoaded) return 0;
    fclose(stream);
    free(records);
    return RecordedCodePage(&header);
}

int64_t InstalledSize(FILE *source, const EntryRecord *record)
{
    if (EntryKindOf(record)->coding == EntryCodingStored) return record->dataSize;
    int32_t size = 0;
    return ReadCompressedSize(source, record, &size) ? size : -1;
}

std::string EntryLabel(int32_t index, const EntryRecord *record, unsigned codePage)
{
    return "entry " + std::to_string(index) + " " + Quoted(PrintableText(record->name, sizeof record->name, codePage));
}

std::vector<RecordVerdict> JudgeSetup(int32_t fileCount, const EntryRecord *records, int32_t count,
                                      const CodePageTraits &traits)
{
    std::vector<RecordVerdict> verdicts(count > 0 ? (size_t)count : 0);
    if (count > 0 && !JudgeRecords(fileCount, records, count, &traits, verdicts.data())) verdicts.clear();
    return verdicts;
}

// Whether a compressed entry is decoded (LZMA) or inflated (deflate), for the words of its problems.
static bool DecodedAsLzma(const EntryRecord *record)
{
    switch (EntryKindOf(record)->coding) {
    case EntryCodingStored:
    case EntryCodingDeflate: return false;
    case EntryCodingLzma:
    case EntryCodingLzmaChained: return true;
    }
    return false;
}

// Why an entry whose bytes were streamed is not written; "" when they all arrived and matched.
std::string StreamProblem(int streamed, const EntryRecord *record)
{
    // Every result is named, so that a new one cannot reach the author without a decision about its words.
    switch ((EntryStreamResult)streamed) {
    case EntryStreamed: return std::string();
    case EntryChecksumMismatch: {
        char stored[16];
        snprintf(stored, sizeof stored, "%08x", (unsigned)(uint32_t)record->reserved0);
        return std::string("does not match its CRC-32 ") + stored + "; the installer refuses it";
    }
    case EntryStreamDamaged:
        return std::string("does not ") + (DecodedAsLzma(record) ? "decode: its LZMA" : "inflate: its deflate") +
               " stream is damaged, cut short or followed by other bytes; the installer refuses it";
    case EntryWrongSize:
        return std::string("does not ") + (DecodedAsLzma(record) ? "decode" : "inflate") +
               " to the size it records (more bytes, fewer, or a size of 0 or 2 GiB and more); the installer refuses it";
    case EntryPropertiesRefused:
        return "names LZMA settings that the installer does not decode (it takes " + DecodedLzmaSettingsText() +
               "); the installer refuses it";
    case EntryNoMemory: return std::string("cannot be ") + (DecodedAsLzma(record) ? "decoded" : "inflated") +
                               ": not enough memory";
    case EntryChainBroken:
        return "cannot be decoded: an earlier file of its chain is damaged; the installer refuses it";
    case EntryNotTakenOn: return "cannot be written: " + std::string(strerror(errno));
    case EntryUnreadable:
    case EntryNothingToStream: return "cannot be read whole; the installer refuses it";
    }
    return "cannot be read whole; the installer refuses it";
}

// The first problem of the header's fileCount, which the installer takes as its bound and its measure of success;
// "" when it is neither negative nor above the records.
std::string FileCountProblem(const PackageHeader &header, int32_t count)
{
    if (header.fileCount < 0)
        return "fileCount " + std::to_string(header.fileCount) +
               " is negative; the installer installs nothing and reports failure";
    if (header.fileCount > count)
        return "fileCount " + std::to_string(header.fileCount) + " exceeds the " + std::to_string(count) +
               " entries; the installer cannot succeed";
    return std::string();
}
