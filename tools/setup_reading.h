// Reading a setup file as the installer reads it, shared by --list, --check and --extract.
#ifndef SETUP_READING_H
#define SETUP_READING_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include "../src/install/name_rules.h"
#include "../src/package/package_reader.h"

// One buffer for every entry that is checked or extracted.
enum { ENTRY_BUFFER_SIZE = 1 << 20 };
extern unsigned char entryBuffer[ENTRY_BUFFER_SIZE];

// Text fields need not end inside their width in a damaged package; the length up to the width.
int FieldLength(const char *field, size_t width);

// Why the reader (the installer's own) refused a setup file, in one line about subject ("'x.exe'", "the file").
std::string ReadRefusal(PackageReadResult result, const std::string &subject);

// Reads the package of a setup file with the installer's reader; 0 once it has said why the file was refused.
int LoadSetup(const std::string &path, PackageHeader *header, EntryRecord **records, int32_t *count);

// "entry 3 'name'", for messages.
std::string EntryLabel(int32_t index, const EntryRecord *record);

// Why the installer would not write an entry that it visits, judged by its record alone; "" when it would.
std::string RecordProblem(const EntryRecord *record, const CodePageTraits &traits);

// Why an entry whose bytes were streamed is not written; "" when they all arrived and matched.
std::string StreamProblem(int streamed, const EntryRecord *record);

// The first problem of the header's fileCount, which the installer takes as its bound and its measure of success;
// "" when it is neither negative nor above the records.
std::string FileCountProblem(const PackageHeader &header, int32_t count);

#endif
