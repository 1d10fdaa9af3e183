// A setup file read as the installer reads it: the reader's refusals, the verdicts, an entry's stream result in words.
#ifndef SETUP_READING_H
#define SETUP_READING_H

#include <stddef.h>
#include <stdio.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "../src/portable/package_reader.h"
#include "../src/portable/record_verdict.h"

// The size of the buffer through which entries are streamed: one buffer for all the entries of a walk over a setup's
// records, or of a build's read-back.
enum { ENTRY_BUFFER_SIZE = 1 << 20 };

// Opens a setup file, only when it is a regular file, and reads its package with the installer's reader. On
// PackageLoaded *stream is open on the file and *records is the caller's to free; otherwise nothing is left open and
// refusal says why in one line about subject ("'x.exe'", "the file").
PackageReadResult OpenSetup(const std::string &path, const std::string &subject, FILE **stream, PackageHeader *header,
                            EntryRecord **records, int32_t *count, std::string *refusal);

// The code page that the setup file's package records (RecordedCodePage), or 0 when it records none or cannot be
// read; the command that reads it then says why.
unsigned RecordedCodePageOf(const std::string &path);

// The size of the entry's file once installed: its stored size, or the size that a compressed entry records; -1
// when that cannot be read or lies outside 1 to MAX_ENTRY_SIZE.
int64_t InstalledSize(FILE *source, const EntryRecord *record);

// "entry 3 'name'", for messages, the name read in codePage.
std::string EntryLabel(int32_t index, const EntryRecord *record, unsigned codePage);

// The installer's verdict on each of the count records, the one its run takes; empty when memory runs out.
std::vector<RecordVerdict> JudgeSetup(int32_t fileCount, const EntryRecord *records, int32_t count,
                                      const CodePageTraits &traits);

// Why an entry whose bytes were streamed is not written; "" when they all arrived and matched.
std::string StreamProblem(int streamed, const EntryRecord *record);

// The first problem of the header's fileCount, which the installer takes as its bound and its measure of success;
// "" when it is neither negative nor above the records.
std::string FileCountProblem(const PackageHeader &header, int32_t count);

#endif
