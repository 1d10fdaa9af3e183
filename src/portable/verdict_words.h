// What each reader says of a record by its verdict: the installer's log, --check and --extract, and --list.
#ifndef VERDICT_WORDS_H
#define VERDICT_WORDS_H

#include <stddef.h>
#include "record_verdict.h"

// Why a record is or is not installed as it stands: one reason for each thing a reader says of a verdict.
enum VerdictReason {
    ReasonInstalled = 0,     // installed in any destination
    ReasonAfterFileCount,    // RecordNotVisited
    ReasonEmpty,             // RecordSkipped
    ReasonNameRefused,       // RecordRefused by its name
    ReasonSameFile,          // RecordRefused: it would write the file of an earlier record
    ReasonNeedsItsFolder,    // RecordInstalled, but only where the folder its name holds exists
    VERDICT_REASON_COUNT
};

// The words of one reason for each reader. Each holds at most one %s, the detail that the reader gives: the name's
// problem (NameProblemText, or with its place for --check), the entry that keeps the file, or the record's size.
struct VerdictWords {
    const char *log;       // the installer's log, after "Not installed: entry N \"name\": " (or "Not written: path: ")
    const char *check;     // --check and --extract, after "entry N 'name' "; "" when there is nothing to say
    const char *listing;   // --list, inside the note "  (...)" after the entry; "" for no note
};

VerdictReason ReasonOfVerdict(const RecordVerdict *verdict);

const VerdictWords *WordsOfReason(VerdictReason reason);

// Copies words (one column of VerdictWords) into text (size bytes), its %s, where it has one, taken by detail; 0 when
// that does not fit (text then empty).
int FillVerdictWords(const char *words, const char *detail, char *text, size_t size);

#endif
