// The record verdict: which records the run visits, which rule refuses one, and which later record would write the
// file of an earlier one.
#include "record_verdict.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include "categories.h"
#include "path_text.h"

int InstallPathOf(const EntryRecord *record, char *path, size_t size)
{
    if (size == 0) return 0;
    path[0] = '\0';
    return AppendInstallPath(path, size, record->category, record->name);
}

// The install path's key of every installed record, one after the other in one block: keyStart[k] is where the
// key of the k-th installed record begins.
struct InstalledKeys {
    int32_t *index;     // the record of each installed one, in record order
    size_t *keyStart;
    uint16_t *units;
    int32_t count;
};

static void ReleaseKeys(InstalledKeys *keys)
{
    free(keys->index);
    free(keys->keyStart);
    free(keys->units);
}

// Fills keys for the installed records; 0 when memory runs out.
static int CollectKeys(const EntryRecord *records, int32_t count, const CodePageTraits *traits,
                       const RecordVerdict *verdicts, InstalledKeys *keys)
{
    memset(keys, 0, sizeof *keys);
    size_t installed = 0;
    for (int32_t i = 0; i < count; i++) installed += verdicts[i].fate == RecordInstalled ? 1 : 0;
    size_t slots = installed > 0 ? installed : 1;
    if (slots > SIZE_MAX / (PATH_TEXT_SIZE * sizeof *keys->units)) return 0;
    keys->index = (int32_t *)malloc(slots * sizeof *keys->index);
    keys->keyStart = (size_t *)malloc(slots * sizeof *keys->keyStart);
    // A key has at most one unit per byte of the path and its zero.
    keys->units = (uint16_t *)malloc(slots * PATH_TEXT_SIZE * sizeof *keys->units);
    if (keys->index == NULL || keys->keyStart == NULL || keys->units == NULL) return 0;
    size_t used = 0;
    for (int32_t i = 0; i < count; i++) {
        if (verdicts[i].fate != RecordInstalled) continue;
        char path[PATH_TEXT_SIZE];
        // A name that passed the rule has whole characters, and its path fits below the shortest destination.
        int units = InstallPathOf(&records[i], path, sizeof path)
                        ? NameKey(path, traits, keys->units + used, PATH_TEXT_SIZE)
                        : -1;
        if (units < 0) continue;
        keys->index[keys->count] = i;
        keys->keyStart[keys->count] = used;
        keys->count++;
        used += (size_t)units + 1;
    }
    return 1;
}

// Refuses every installed record whose key an earlier installed record has. Sorted by key and then by record, the
// first of each run of equal keys is the earliest record, whose file stays.
static int RefuseSameFiles(const EntryRecord *records, int32_t count, const CodePageTraits *traits,
                           RecordVerdict *verdicts)
{
    InstalledKeys keys;
    int32_t *order = NULL;
    int ok = CollectKeys(records, count, traits, verdicts, &keys);
    if (ok) {
        order = (int32_t *)malloc((keys.count > 0 ? (size_t)keys.count : 1) * sizeof *order);
        ok = order != NULL;
    }
    if (ok) {
        for (int32_t k = 0; k < keys.count; k++) order[k] = k;
        std::sort(order, order + keys.count, [&keys](int32_t a, int32_t b) {
            int compared = CompareNameKeys(keys.units + keys.keyStart[a], keys.units + keys.keyStart[b]);
            return compared != 0 ? compared < 0 : a < b;
        });
        for (int32_t k = 1; k < keys.count; k++) {
            int32_t first = order[k - 1];
            int32_t later = order[k];
            if (CompareNameKeys(keys.units + keys.keyStart[first], keys.units + keys.keyStart[later]) != 0) continue;
            // The run's first keeps its place in order[k - 1] for the next comparison.
            RecordVerdict *verdict = &verdicts[keys.index[later]];
            int32_t keeper = verdicts[keys.index[first]].fate == RecordInstalled
                                 ? keys.index[first]
                                 : verdicts[keys.index[first]].sameFileAs;
            verdict->fate = RecordRefused;
            verdict->nameProblem = NameFine;
            verdict->sameFileAs = keeper;
        }
    }
    free(order);
    ReleaseKeys(&keys);
    return ok;
}

int JudgeRecords(int32_t fileCount, const EntryRecord *records, int32_t count, const CodePageTraits *traits,
                 RecordVerdict *verdicts)
{
    // The run walks the first fileCount records, and never past the last record.
    int32_t visited = fileCount < 0 ? 0 : fileCount < count ? fileCount : count;
    for (int32_t i = 0; i < count; i++) {
        RecordVerdict *verdict = &verdicts[i];
        verdict->fate = RecordNotVisited;
        verdict->nameProblem = NameFine;
        verdict->sameFileAs = -1;
        if (i >= visited) continue;
        if (records[i].dataSize <= 0) {
            verdict->fate = RecordSkipped;
            continue;
        }
        verdict->nameProblem = CheckEntryName(records[i].name, records[i].category, traits);
        // A name that holds a folder is written where that folder exists; the run makes only category folders.
        int writable = verdict->nameProblem == NameFine || verdict->nameProblem == NameHoldsFolder;
        verdict->fate = writable ? RecordInstalled : RecordRefused;
    }
    return RefuseSameFiles(records, count, traits, verdicts);
}
