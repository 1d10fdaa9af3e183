// Install run: each entry that the record verdict installs, into its category folder below the destination, counted
// against fileCount.
#include "install_run.h"

#include <stdlib.h>
#include <string.h>
#include "loaded_package.h"
#include "extract.h"
#include "../portable/entry_paths.h"
#include "folder_creation.h"
#include "../portable/record_verdict.h"
#include "code_page_traits.h"
#include "decode_ahead.h"
#include "../portable/lzma_chain.h"

static void Report(EntryOutcomeReceiver receive, void *context, int32_t index, const RecordVerdict *verdict,
                   ExtractOutcome written, const char *path, DWORD systemError)
{
    if (receive != NULL) receive(context, index, verdict, written, path, systemError);
}

// Writes the records that the verdicts install; counts what was written and whether any entry failed because of the
// setup file itself.
static void WriteEntries(const char *destination, const RecordVerdict *verdicts, EntryOutcomeReceiver receive,
                         void *context, const SignOfLife *alive, int32_t *written, int *damaged)
{
    // The folder made sure of for the entry before: the next entry of the same folder needs no second look,
    // which under Wine costs as much as a quarter of writing a small file. The destination itself is made sure of
    // too, before its first file: a package whose first entries go to the destination installs into a new folder.
    char folderMade[PATH_TEXT_SIZE] = "";
    const LeadByteTable *lead = &SystemCodePageTraits()->lead;
    // One stream for the whole run; where the file cannot be opened, no entry can be written.
    FILE *source = OpenPackageSource();
    // The state of LZMA chains, carried from each entry to the next in record order; without memory for it, each
    // chained entry decodes its chain from the start alone.
    LzmaChain *chain = NewLzmaChain();
    DecodeAhead *ahead = source != NULL ? StartDecodeAhead(verdicts, entryRecordCount) : NULL;
    for (int32_t i = 0; i < entryRecordCount; i++) {
        const RecordVerdict *verdict = &verdicts[i];
        ExtractOutcome outcome = ExtractNotWritten;
        char folder[PATH_TEXT_SIZE] = "";
        char path[PATH_TEXT_SIZE] = "";
        DWORD systemError = ERROR_SUCCESS;
        // A record the run decodes (one it installs, or a refused entry of a chain, decoded and not written so that
        // the entries after it in its chain install) may wait decoded ahead in memory; then it is not decoded again.
        int passes = verdict->fate == RecordInstalled || verdict->fate == RecordRefused;
        const unsigned char *bytes = NULL;
        size_t size = 0;
        int decoded = passes && BeginEntry(ahead, i, source, alive, &bytes, &size);
        if (verdict->fate == RecordInstalled) {
            // The length is judged here against the real destination.
            if (ComposeEntryPaths(destination, entryRecords[i].category, entryRecords[i].name, folder, path)) {
                // A destination that does not end in a backslash is glued to what follows: the folder of a file of
                // the destination itself is then the one the destination text ends in.
                if (!EndsInBackslash(folder, lead)) folder[FolderPartLength(folder, lead)] = '\0';
                if (strcmp(folder, folderMade) != 0) {
                    memcpy(folderMade, folder, sizeof folderMade);
                    CreateFolderPath(folder, lead);
                }
                outcome = decoded ? ExtractBytesOutcome(bytes, size, path, alive, &systemError)
                                  : ExtractEntryOutcome(source, i, path, alive, &systemError, chain);
            }
        }
        // An entry of a chain that was not written (a refused name, a path too long) is still decoded, never written.
        if (passes && !decoded) PassChainedEntry(source, i, chain);
        if (passes) EndEntry(ahead, i);
        int installs = verdict->fate == RecordInstalled;
        if (installs && outcome == ExtractWritten) (*written)++;
        // A record skipped or refused is the setup file's fault as much as damaged bytes are.
        if (verdict->fate == RecordSkipped || verdict->fate == RecordRefused ||
            (installs && (outcome == ExtractDamaged || outcome == ExtractChainBroken)))
            *damaged = 1;
        Report(receive, context, i, verdict, outcome, path, systemError);
    }
    StopDecodeAhead(ahead);
    FreeLzmaChain(chain);
    if (source != NULL) fclose(source);
}

InstallVerdict RunInstall(const char *destination, EntryOutcomeReceiver receive, void *context,
                          const SignOfLife *alive)
{
    int32_t fileCount = packageHeader.fileCount;
    size_t count = entryRecordCount > 0 ? (size_t)entryRecordCount : 0;
    RecordVerdict *verdicts = (RecordVerdict *)malloc((count > 0 ? count : 1) * sizeof(RecordVerdict));
    InstallVerdict result = InstallNoMemory;
    if (verdicts != NULL &&
        JudgeRecords(fileCount, entryRecords, entryRecordCount, SystemCodePageTraits(), verdicts)) {
        int32_t written = 0;
        int damaged = 0;
        WriteEntries(destination, verdicts, receive, context, alive, &written, &damaged);
        // A fileCount that is negative or above the records cannot be met, whatever the destination.
        if (fileCount < 0 || fileCount > entryRecordCount) damaged = 1;
        result = written == fileCount ? InstallSucceeded : damaged ? InstallSetupDamaged : InstallFailedAtDestination;
    }
    free(verdicts);
    return result;
}

int InstallAllEntries(const char *destination)
{
    return RunInstall(destination, NULL, NULL, NULL) == InstallSucceeded ? 1 : 0;
}
