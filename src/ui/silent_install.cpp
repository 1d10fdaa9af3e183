// The install without windows: the same loading, destination rules and install run as the dialog's, an exit code
// in place of every message box, and an optional log of what became of each entry.
#include "silent_install.h"

#include <string.h>
#include "globals.h"
#include "../win32/install_run.h"
#include "../win32/catalogue.h"
#include "loader_message.h"
#include "code_page_message.h"
#include "destination.h"
#include "host_folder.h"
#include "../win32/install_log.h"
#include "../win32/exact_ansi.h"
#include "../win32/log_target.h"
#include "../win32/system_error.h"
#include "installer_dialog.h"

static const char kQuotedDestinationMessage[] =
    "The destination after /D= holds a double quote. It runs to the end of the command line, spaces included, "
    "and takes no quotes.";
static const char kNoDestinationMessage[] =
    "No destination: /D= was not given and no viewer is registered whose folder could be used.";

static SilentExitCode ExitCodeOfLoad(PackageReadResult result)
{
    // Every result is named, so that a new one cannot reach administrators without a decision about its code.
    switch (result) {
    case PackageLoaded: return ExitAllInstalled;
    case PackageEmpty:
    case PackageDamaged: return ExitSetupDamaged;
    case PackageUnreadable:
    case PackageWrongVersion:
    case PackageNoMemory: return ExitSetupNotLoadable;
    }
    return ExitSetupNotLoadable;
}

static SilentExitCode ExitCodeOfRun(InstallVerdict verdict)
{
    switch (verdict) {
    case InstallSucceeded: return ExitAllInstalled;
    case InstallFailedAtDestination: return ExitSomeNotInstalled;
    case InstallSetupDamaged: return ExitSetupDamaged;
    case InstallNoMemory: return ExitSetupNotLoadable;
    }
    return ExitSetupDamaged;
}

// A record's name, never read past its field.
static int NameLength(const EntryRecord *record)
{
    return (int)strnlen(record->name, sizeof record->name);
}

// A system's error text fits in a line of the log with its path.
#define LOG_REASON_SIZE 512

// The line of a file that the destination did not take: the system's reason, in its words and by its number.
static void LogNotWritten(InstallLog *log, const char *path, DWORD systemError)
{
    char reason[LOG_REASON_SIZE];
    if (systemError == ERROR_SUCCESS)
        WriteLogLine(log, "Not written: %s: the destination took no file there (space, rights, a file in use)", path);
    else if (SystemErrorText(systemError, reason, sizeof reason))
        WriteLogLine(log, "Not written: %s: the destination took no file there: %s (error %lu)", path, reason,
                     (unsigned long)systemError);
    else
        WriteLogLine(log, "Not written: %s: the destination took no file there: system error %lu", path,
                     (unsigned long)systemError);
}

// One line per record: where it was installed, or why not.
static void LogEntryOutcome(void *context, int32_t index, const RecordVerdict *verdict, EntryOutcome outcome,
                            const char *path, DWORD systemError)
{
    InstallLog *log = (InstallLog *)context;
    const EntryRecord *record = &entryRecords[index];
    int length = NameLength(record);
    switch (outcome) {
    case OutcomeInstalled: WriteLogLine(log, "Installed: %s", path); return;
    case OutcomeNotVisited:
        WriteLogLine(log, "Not installed: entry %ld \"%.*s\": it comes after the header's file count",
                     (long)index, length, record->name);
        return;
    case OutcomeSkipped:
        WriteLogLine(log, "Not installed: entry %ld \"%.*s\": it holds no data", (long)index, length, record->name);
        return;
    case OutcomeRefused:
        if (verdict->nameProblem != NameFine)
            WriteLogLine(log, "Not installed: entry %ld \"%.*s\": its name %s", (long)index, length, record->name,
                         NameProblemText(verdict->nameProblem));
        else
            WriteLogLine(log, "Not installed: entry %ld \"%.*s\": it would write the file of entry %ld, which is kept",
                         (long)index, length, record->name, (long)verdict->sameFileAs);
        return;
    case OutcomeDamaged:
        WriteLogLine(log, "Not installed: entry %ld \"%.*s\": its bytes in the setup file are damaged or incomplete",
                     (long)index, length, record->name);
        return;
    case OutcomeChainBroken:
        WriteLogLine(log, "Not installed: entry %ld \"%.*s\": an earlier file of its chain is damaged", (long)index,
                     length, record->name);
        return;
    case OutcomeNotWritten:
        if (path[0] == '\0')
            WriteLogLine(log, "Not installed: entry %ld \"%.*s\": its path below the destination is too long",
                         (long)index, length, record->name);
        else if (verdict->nameProblem == NameHoldsFolder)
            WriteLogLine(log, "Not written: %s: its name %s, and that folder is missing", path,
                         NameProblemText(verdict->nameProblem));
        else
            LogNotWritten(log, path, systemError);
        return;
    }
}

// The destination of /D=, or the viewer's folder, made a folder text by the dialog's rules; NULL when it is fine,
// else the message that says why it is refused.
static const char *SilentDestination(const InstallerOptions *options, char *folder, size_t folderSize)
{
    folder[0] = '\0';
    if (options->destinationGiven) {
        if (options->destinationQuoted) return kQuotedDestinationMessage;
        if (options->destinationCut) return DestinationMessage(DestinationTooLong);
        return DestinationMessage(PrepareDestination(options->destination, folder, folderSize));
    }
    FindHostFolder();
    wchar_t proposed[PATH_TEXT_SIZE];
    // The proposal is spelled exactly in the code page, or it is not made: its wide form is the dialog's text.
    if (destinationFolder[0] == '\0' ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, destinationFolder, -1, proposed, PATH_TEXT_SIZE) == 0)
        return kNoDestinationMessage;
    return DestinationMessage(PrepareDestination(proposed, folder, folderSize));
}

// What the run is judged by before anything is written: the package as loaded, and the destination made a folder text
// (folder) or refused. The log is begun only after it, once it is known not to be a file of the package.
struct SilentPlan {
    PackageReadResult loaded;
    const char *refusal;          // why the destination is refused, or NULL
    char folder[PATH_TEXT_SIZE];
};

static void PlanSilentInstall(const InstallerOptions *options, SilentPlan *plan)
{
    plan->loaded = ReadOwnPackageCatalogue();
    plan->refusal = NULL;
    plan->folder[0] = '\0';
    if (plan->loaded == PackageLoaded) plan->refusal = SilentDestination(options, plan->folder, sizeof plan->folder);
}

// 1 when the run would install one of the package's files where the log goes: the file would replace the log, or the
// log, renamed into place at the end, the installed file; either way the other is lost without a word.
static int LogIsAPackageFile(const InstallerOptions *options, const SilentPlan *plan)
{
    char logPath[PATH_TEXT_SIZE];
    if (plan->loaded != PackageLoaded || plan->refusal != NULL) return 0;
    // A name that the code page cannot spell is refused when the log is begun.
    if (ExactAnsiText(options->logPath, CP_ACP, logPath, sizeof logPath) != AnsiExact) return 0;
    return RecordWrittenAtLog(logPath, plan->folder) >= 0;
}

static SilentExitCode InstallWithoutWindows(const SilentPlan *plan, InstallLog *log)
{
    if (plan->loaded != PackageLoaded) {
        if (log != NULL) WriteLogMessage(log, "Setup file not loaded: ", LoaderMessage(plan->loaded));
        return ExitCodeOfLoad(plan->loaded);
    }
    if (log != NULL)
        WriteLogLine(log, "Package: %.*s %.*s", (int)strnlen(packageHeader.packageName, sizeof packageHeader.packageName),
                     packageHeader.packageName,
                     (int)strnlen(packageHeader.packageVersion, sizeof packageHeader.packageVersion),
                     packageHeader.packageVersion);
    unsigned packageCodePage = LoadedPackageCodePageRefusal();
    if (packageCodePage != 0) {
        char message[CODE_PAGE_MESSAGE_SIZE];
        CodePageRefusalMessage(packageCodePage, GetACP(), message, sizeof message);
        if (log != NULL) WriteLogMessage(log, "Setup file refused: ", message);
        return ExitOtherCodePage;
    }
    if (plan->refusal != NULL) {
        if (log != NULL) WriteLogMessage(log, "Destination refused: ", plan->refusal);
        return ExitDestinationRefused;
    }
    memcpy(destinationFolder, plan->folder, strlen(plan->folder) + 1);
    if (log != NULL) WriteLogLine(log, "Destination: %s", destinationFolder);
    // No window to keep alive: the run gives no sign of life.
    InstallVerdict verdict = RunInstall(destinationFolder, log != NULL ? LogEntryOutcome : NULL, log, NULL);
    if (log != NULL) WriteLogMessage(log, "", VerdictMessage(verdict));
    return ExitCodeOfRun(verdict);
}

SilentExitCode RunSilentInstall(const InstallerOptions *options)
{
    SilentPlan plan;
    PlanSilentInstall(options, &plan);
    InstallLog log;
    InstallLog *used = NULL;
    if (options->logGiven) {
        // A log that is a file of the package is not written at all: there is no other place to say so.
        if (options->logCut || LogIsAPackageFile(options, &plan) || !BeginInstallLog(&log, options->logPath))
            return ExitLogNotWritten;
        used = &log;
    }
    SilentExitCode code = InstallWithoutWindows(&plan, used);
    if (used != NULL) {
        WriteLogLine(used, "Exit code: %d", (int)code);
        if (!FinishInstallLog(used) && code == ExitAllInstalled) code = ExitLogNotWritten;
    }
    return code;
}
