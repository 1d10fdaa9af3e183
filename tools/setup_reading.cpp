// Reading a setup file as the installer reads it, shared by --list, --check and --extract: the refusals of the
// reader, and why the installer would not write an entry.
#include "setup_reading.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include "pxpack_common.h"
#include "../src/install/name_rules.h"
#include "../src/package/entry_stream.h"

// Text fields need not end inside their width in a damaged package; print at most the width.
int FieldLength(const char *field, size_t width)
{
    return (int)strnlen(field, width);
}

// Why the reader (the installer's own) refused a setup file, in one line about subject ("'x.exe'", "the file").
std::string ReadRefusal(PackageReadResult result, const std::string &subject)
{
    switch (result) {
    case PackageUnreadable: return "cannot read " + subject + ": " + strerror(errno);
    case PackageEmpty: return subject + " holds no package";
    case PackageWrongVersion: return subject + " holds a package of another format version (not 1.0)";
    case PackageNoMemory: return subject + ": not enough memory for the package directory";
    case PackageDamaged: return subject + " holds a damaged package";
    case PackageLoaded: break;
    }
    return subject + " was read";
}

// Reads the package of a setup file with the installer's reader; 0 once it has said why the file was refused.
int LoadSetup(const std::string &path, PackageHeader *header, EntryRecord **records, int32_t *count)
{
    PackageReadResult result = ReadPackageFile(path.c_str(), header, records, count);
    if (result == PackageLoaded) return 1;
    PrintError(ReadRefusal(result, Quoted(path)));
    return 0;
}

std::string EntryLabel(int32_t index, const EntryRecord *record)
{
    return "entry " + std::to_string(index) + " " +
           Quoted(std::string(record->name, strnlen(record->name, sizeof record->name)));
}

// One buffer for every entry that is checked or extracted.
unsigned char entryBuffer[ENTRY_BUFFER_SIZE];

// Why the installer would not write an entry that it visits, judged by its record alone; "" when it would.
std::string RecordProblem(const EntryRecord *record, const CodePageTraits &traits)
{
    if (record->dataSize <= 0)
        return "is empty (size " + std::to_string(record->dataSize) + "); the installer counts it as not installed";
    // The builder's own rule: a name it would not pack is one the installer does not write as it stands.
    NameProblem problem = CheckEntryName(record->name, record->category, &traits);
    if (problem != NameFine) return std::string("is refused: its name ") + NameProblemText(problem);
    return std::string();
}

// Why an entry whose bytes were streamed is not written; "" when they all arrived and matched.
std::string StreamProblem(int streamed, const EntryRecord *record)
{
    switch (streamed) {
    case EntryStreamed: return std::string();
    case EntryChecksumMismatch: {
        char stored[16];
        snprintf(stored, sizeof stored, "%08x", (unsigned)(uint32_t)record->reserved0);
        return std::string("does not match its CRC-32 ") + stored + "; the installer refuses it";
    }
    case EntryNotTakenOn: return "cannot be written: " + std::string(strerror(errno));
    default: return "cannot be read whole; the installer refuses it";
    }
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
