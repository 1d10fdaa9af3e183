// The log's path against the install run's targets, compared as the file system compares the names it resolves.
#include "log_target.h"

#include <stdlib.h>
#include <windows.h>
#include "code_page_traits.h"
#include "loaded_package.h"
#include "../portable/entry_paths.h"
#include "../portable/path_text.h"
#include "../portable/record_verdict.h"

// The comparable form of a path: full from the current folder, its existing part in long names, and keyed by
// NameKey. The number of units, or -1 where it cannot be made.
static int ResolvedKey(const char *path, uint16_t *key, size_t keySize)
{
    const CodePageTraits *traits = SystemCodePageTraits();
    char full[PATH_TEXT_SIZE];
    DWORD length = GetFullPathNameA(path, sizeof full, full, NULL);
    if (length == 0 || length >= sizeof full) return -1;
    // A short name (PROGRA~1) names the folder or file that its long name does; where the file does not exist yet,
    // its folder's long name and the file's own name.
    char resolved[PATH_TEXT_SIZE];
    const char *chosen = full;
    length = GetLongPathNameA(full, resolved, sizeof resolved);
    if (length > 0 && length < sizeof resolved) {
        chosen = resolved;
    } else {
        size_t folderLength = FolderPartLength(full, &traits->lead);
        char folder[PATH_TEXT_SIZE];
        memcpy(folder, full, folderLength);
        folder[folderLength] = '\0';
        length = folderLength > 0 ? GetLongPathNameA(folder, resolved, sizeof resolved) : 0;
        if (length > 0 && length < sizeof resolved && EnsureTrailingBackslash(resolved, sizeof resolved, &traits->lead) &&
            AppendPathText(resolved, sizeof resolved, full + folderLength))
            chosen = resolved;
    }
    return NameKey(chosen, traits, key, keySize);
}

// The key's last part: the file's own name.
static const uint16_t *FileNameOf(const uint16_t *key)
{
    const uint16_t *name = key;
    for (const uint16_t *p = key; *p != 0; p++)
        if (*p == '\\') name = p + 1;
    return name;
}

int32_t RecordWrittenAtLog(const char *logPath, const char *destination)
{
    const CodePageTraits *traits = SystemCodePageTraits();
    uint16_t logKey[PATH_TEXT_SIZE];
    if (ResolvedKey(logPath, logKey, PATH_TEXT_SIZE) < 0) return -1;
    const uint16_t *logName = FileNameOf(logKey);
    size_t count = entryRecordCount > 0 ? (size_t)entryRecordCount : 0;
    RecordVerdict *verdicts = (RecordVerdict *)malloc((count > 0 ? count : 1) * sizeof(RecordVerdict));
    int32_t found = -1;
    if (verdicts != NULL && JudgeRecords(packageHeader.fileCount, entryRecords, entryRecordCount, traits, verdicts)) {
        for (int32_t i = 0; i < entryRecordCount && found < 0; i++) {
            char folder[PATH_TEXT_SIZE];
            char path[PATH_TEXT_SIZE];
            uint16_t key[PATH_TEXT_SIZE];
            if (verdicts[i].fate != RecordInstalled ||
                !ComposeEntryPaths(destination, entryRecords[i].category, entryRecords[i].name, folder, path))
                continue;
            // Only a target of the log's own file name is resolved: a look at the disk for each record would cost
            // as much as a small file's install under Wine.
            if (NameKey(path + FolderPartLength(path, &traits->lead), traits, key, PATH_TEXT_SIZE) < 0 ||
                CompareNameKeys(key, logName) != 0)
                continue;
            if (ResolvedKey(path, key, PATH_TEXT_SIZE) >= 0 && CompareNameKeys(key, logKey) == 0) found = i;
        }
    }
    free(verdicts);
    return found;
}
