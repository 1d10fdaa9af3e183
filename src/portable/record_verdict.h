// What the installer does with each record of a loaded package: one answer for the installer's run and for every
// pxpack command. Portable, no Win32: the code page comes in as traits.
#ifndef RECORD_VERDICT_H
#define RECORD_VERDICT_H

#include <stddef.h>
#include <stdint.h>
#include "name_rules.h"
#include "package_format.h"

enum RecordFate {
    RecordNotVisited = 0,  // at or after fileCount: the run never looks at it
    RecordSkipped,         // visited, but without data (dataSize 0 or less): counted as not installed
    RecordRefused,         // visited and refused by a rule: counted as not installed, nothing written
    RecordInstalled        // written at its install path below the destination
};

struct RecordVerdict {
    RecordFate fate;
    // RecordRefused: the name's problem, or NameFine when the record writes the file of an earlier one.
    // RecordInstalled: NameFine, or NameHoldsFolder for a name written only where its folder already exists.
    NameProblem nameProblem;
    int32_t sameFileAs;    // RecordRefused for NameFine: the earlier record whose file it would write; else -1
};

// Judges the records (count of them) of a package whose header says fileCount: verdicts gets count verdicts. A later
// record that would write the file of an earlier installed one, as the file system compares names, is refused, so
// the first file stays. 0 when there is no memory for the comparison (verdicts then undefined).
int JudgeRecords(int32_t fileCount, const EntryRecord *records, int32_t count, const CodePageTraits *traits,
                 RecordVerdict *verdicts);

// The install path below the destination: the category's subfolder and the name. 0 when it does not fit in size bytes.
int InstallPathOf(const EntryRecord *record, char *path, size_t size);

#endif
