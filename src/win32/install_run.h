// The install run over every entry of the loaded catalogue.
#ifndef INSTALL_RUN_H
#define INSTALL_RUN_H

#include <stdint.h>
#include "../portable/record_verdict.h"
#include "extract.h"

// The run's verdict: which box the dialog shows, which exit code a silent run gives.
enum InstallVerdict {
    InstallSucceeded = 1,        // every one of the header's fileCount entries was written
    InstallFailedAtDestination,  // an entry could not be written at the destination; the setup file is sound
    InstallSetupDamaged,         // an entry cannot be installed from this setup file: its bytes or its record are
                                 // wrong, so it must be obtained again (this wins over a failure at the destination)
    InstallNoMemory              // the records could not be judged: no memory for the comparison of their names
};

// What became of one record in the run.
enum EntryOutcome {
    OutcomeInstalled = 1,   // written at path
    OutcomeNotVisited,      // at or after fileCount
    OutcomeSkipped,         // no data
    OutcomeRefused,         // refused by the record verdict (its name, or the file of an earlier entry)
    OutcomeDamaged,         // its bytes do not match their checksum or recorded size, or the file ends inside them
    OutcomeNotWritten,      // could not be written at path (the destination's fault: space, rights, a held file)
    OutcomeChainBroken      // an entry of an LZMA chain that cannot be decoded: an earlier file of its chain is
                            // damaged
};

// Receives each record's outcome in order. path is the full target path where the run composed one, else "".
// systemError is the system's reason for OutcomeNotWritten (ExtractEntryOutcome), else ERROR_SUCCESS.
typedef void (*EntryOutcomeReceiver)(void *context, int32_t index, const RecordVerdict *verdict, EntryOutcome outcome,
                                     const char *path, DWORD systemError);

// destination is a folder text; receive may be NULL. Makes the destination folder first if it is missing. alive (NULL
// for none) is called between the pieces of every copy.
InstallVerdict RunInstall(const char *destination, EntryOutcomeReceiver receive, void *context,
                          const SignOfLife *alive);

// 1 when every one of the header's fileCount entries was written, else 0; a run without windows to keep alive.
int InstallAllEntries(const char *destination);

#endif
