// Install run: each entry into its category folder below the destination, counted against fileCount.
#include "install_run.h"

#include <string.h>
#include "../globals.h"
#include "../package/extract.h"
#include "categories.h"
#include "entry_paths.h"
#include "folder_creation.h"
#include "name_rules.h"
#include "../ui/code_page_traits.h"

int InstallAllEntries(const char *destination)
{
    // The folder made sure of for the entry before: the next entry of the same folder needs no second look,
    // which under Wine costs as much as a quarter of writing a small file.
    char folderMade[PATH_TEXT_SIZE] = "";
    int32_t written = 0;
    int32_t fileCount = packageHeader.fileCount;
    // One stream for the whole run; where the file cannot be opened, no entry can be written.
    FILE *source = OpenPackageSource();
    // A fileCount above the records cannot be met; the walk still stops at the last record.
    for (int32_t i = 0; i < fileCount && i < entryRecordCount; i++) {
        const EntryRecord *record = &entryRecords[i];
        if (record->dataSize <= 0) continue;
        // Windows would write another name than the package holds, or none. A name with a folder is written where
        // that folder exists, and the length is judged below against the real destination.
        NameProblem problem = CheckEntryName(record->name, record->category, SystemCodePageTraits());
        if (problem != NameFine && problem != NameHoldsFolder && problem != NameTooLong) continue;
        char folder[PATH_TEXT_SIZE];
        char path[PATH_TEXT_SIZE];
        if (!ComposeEntryPaths(destination, record->category, record->name, folder, path)) continue;
        if (CategorySubfolder(record->category) != NULL && strcmp(folder, folderMade) != 0) {
            memcpy(folderMade, folder, sizeof folderMade);
            CreateFolderPath(folder, &SystemCodePageTraits()->lead);
        }
        written += ExtractEntryFrom(source, i, path);
    }
    if (source != NULL) fclose(source);
    return written == fileCount ? 1 : 0;
}
