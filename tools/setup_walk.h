// One walk over a setup file's records for --list, --check and --extract, as the installer judges and reads them.
#ifndef SETUP_WALK_H
#define SETUP_WALK_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "../src/portable/entry_stream.h"
#include "../src/portable/name_rules.h"
#include "../src/portable/package_reader.h"
#include "../src/portable/record_verdict.h"

// A setup file open on its package, with the installer's verdict on each record. It closes the file and frees the
// records when it goes, whatever the command did with them.
struct JudgedSetup {
    FILE *stream = NULL;
    PackageHeader header = {};
    EntryRecord *records = NULL;
    int32_t count = 0;
    std::vector<RecordVerdict> verdicts;  // one for each record
    long packageEnd = -1;                 // where the package ends: before a signature's certificate table
    unsigned codePage = 0;                // the names were judged in it, and messages read them in it

    JudgedSetup() = default;
    JudgedSetup(const JudgedSetup &) = delete;
    JudgedSetup &operator=(const JudgedSetup &) = delete;
    ~JudgedSetup();
};

// How opening a setup file for the walk ended.
enum SetupOpening {
    SetupJudged,     // open, every record judged
    SetupRefused,    // not open, or its package refused by the reader (the installer's own)
    SetupNotJudged   // read, but memory ran out while comparing the entries' names
};

// Opens the setup file at path (only a regular file), reads its package with the installer's reader and judges its
// records in the code page of traits. Other than SetupJudged, refusal says why in one line about subject ("'x.exe'",
// "the file").
SetupOpening OpenJudgedSetup(const std::string &path, const std::string &subject, const CodePageTraits &traits,
                             JudgedSetup *setup, std::string *refusal);

// Whose words a verdict is given in (a column of VerdictWords).
enum VerdictWording {
    WordsOfListing,  // --list's note after the entry
    WordsOfCheck     // --check's and --extract's problem after "entry N 'name'"
};

// One record as the walk hands it to the command.
struct RecordAtHand {
    int32_t index = 0;
    const EntryRecord *record = NULL;
    const RecordVerdict *verdict = NULL;
    bool visited = false;        // the installer comes to it (it lies within fileCount)
    std::string verdictWords;    // its verdict in the command's words; "" when there is nothing to say
    bool bytesWanted = false;    // the command reads bytes and the installer writes the entry: its bytes are read
    std::string problem;         // why they are not written: the receiver's refusal or the stream's problem; ""
                                 // when they all arrived and matched, or were not wanted
};

// A command's part in the walk.
struct RecordReader {
    VerdictWording wording = WordsOfCheck;
    bool readsBytes = false;  // streams the entries the installer writes, in record order, as the installer does
    void *context = NULL;
    // Optional; called for every record before its bytes: where wanted bytes go (*receive left NULL: read and
    // checked only), or why they cannot be taken, which leaves them unread.
    std::string (*before)(void *context, const RecordAtHand &at, EntryPieceReceiver *receive, void **receiver) = NULL;
    // Called for every record, in order, once its bytes (where wanted) were read.
    void (*take)(void *context, const RecordAtHand &at) = NULL;
};

// Hands every record of setup to reader in record order, with its verdict in the command's words and, where the
// command reads them, its entry's bytes streamed as the installer streams them: each entry of an LZMA chain through
// the one chain state carried from the entry before.
void WalkRecords(const JudgedSetup &setup, const RecordReader &reader);

#endif
