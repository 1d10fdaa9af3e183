// --extract: writes what the installer would install from a setup file into a new or empty folder.
#include "extract_setup.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "code_page.h"
#include "folder_access.h"
#include "progress_line.h"
#include "messages.h"
#include "printable_text.h"
#include "pxpack_common.h"
#include "setup_reading.h"
#include "../src/portable/categories.h"
#include "../src/portable/entry_stream.h"
#include "../src/portable/lzma_chain.h"
#include "install_path_map.h"
#include "../src/portable/package_reader.h"


// The state of one extraction. Files and folders are kept by install path as the file system compares names, so that
// a file and a folder can never take one name; the record verdict has already refused a second file of one name.
struct Extraction {
    std::string folder;  // DIR
    HeldFolder *root = NULL;
    const CodePageTraits *traits = NULL;
    const TextReading *reading = NULL;
    FILE *source = NULL;
    long packageEnd = -1;
    InstallPathMap<std::string> files;   // the path written for each install path
    InstallPathMap<HeldFolder *> folders; // the category folders made, held open
    int filesWritten = 0;
    std::vector<unsigned char> buffer;   // one for every entry
    const EntryRecord *records = NULL;
    int32_t count = 0;
    LzmaChain *chain = NULL;             // carried from each entry of an LZMA chain to the next

    Extraction(const CodePageTraits *traits, const TextReading *reading)
        : traits(traits), reading(reading), files(traits), folders(traits), buffer(ENTRY_BUFFER_SIZE) {}
};

static int WritePieceToStream(void *context, const unsigned char *piece, size_t size)
{
    ProgressAdvance((int64_t)size);
    return fwrite(piece, 1, size, (FILE *)context) == size;
}

// The bytes that a visited entry installs, for the progress line: a compressed entry's recorded size, else its own.
static int64_t InstalledSize(FILE *source, const EntryRecord *record, const RecordVerdict &verdict)
{
    if (verdict.fate == RecordNotVisited) return 0;
    int32_t size = record->dataSize;
    if (EntryIsCompressed(record) && !ReadCompressedSize(source, record, &size)) size = 0;
    return size > 0 ? size : 0;
}

static int64_t InstalledTotal(FILE *source, const EntryRecord *records, const std::vector<RecordVerdict> &verdicts)
{
    int64_t total = 0;
    for (size_t i = 0; i < verdicts.size(); i++) total += InstalledSize(source, &records[i], verdicts[i]);
    return total;
}

// Holds the folder of folderText ("Plugins\\Ecw\\") below DIR, making what is missing, one name at a time and
// without following a link; "" or the reason.
static std::string HoldCategoryFolder(Extraction *extraction, const std::string &folderText, HeldFolder **held)
{
    *held = extraction->root;
    size_t start = 0;
    for (size_t end = folderText.find('\\'); end != std::string::npos; end = folderText.find('\\', end + 1)) {
        std::string part = folderText.substr(0, end);
        HeldFolder *const *made = extraction->folders.Find(CategoryRoot, part);
        if (made != NULL) {
            *held = *made;
        } else {
            if (extraction->files.Find(CategoryRoot, part) != NULL)
                return "needs the folder " + Quoted(part) + ", which an earlier entry's file takes";
            std::string reason;
            HeldFolder *folder = HoldSubfolder(*held, folderText.substr(start, end - start), &reason);
            if (folder == NULL) return "cannot be written: " + reason;
            extraction->folders.Put(CategoryRoot, part, folder);
            *held = folder;
        }
        start = end + 1;
    }
    return std::string();
}

// Writes one entry that the installer would install to its place below DIR. The bytes go to a temporary file in DIR
// first and take their place only once they are complete and match their checksum, so a refused entry leaves no
// file and replaces none. "" or why the entry was not written.
static std::string ExtractEntryTo(Extraction *extraction, int32_t index)
{
    const EntryRecord *record = &extraction->records[index];
    const char *subfolder = CategorySubfolder(record->category);
    std::string folderText = subfolder != NULL ? subfolder : "";
    if (extraction->folders.Find(record->category, record->name) != NULL)
        return "has the name of a folder that an earlier entry needed";
    // Written under the name that Windows shows for the package's code page, in this system's spelling.
    std::string name;
    if (!NativeFileName(record->name, extraction->traits->codePage, &name))
        return "cannot be written: its name has no exact form as a file name of this system";
    std::string target = JoinPath(extraction->folder, NativeFolderText(folderText) + name);
    std::string temporary;
    std::string reason;
    FILE *to = CreateTemporaryFile(extraction->root, ".pxpack-extract", &temporary, &reason);
    if (to == NULL) return "cannot be written: cannot make a temporary file in " + Quoted(extraction->folder) + ": " + reason;
    // A file cut short since it was read cannot hold the entry, nor can a signed file's certificate table.
    int streamed = SpanInsideFile(record->dataOffset, record->dataSize, extraction->packageEnd)
                       ? StreamEntryOfRecords(extraction->source, extraction->records, extraction->count, index,
                                              extraction->chain, extraction->buffer.data(), extraction->buffer.size(),
                                              WritePieceToStream, to)
                       : EntryUnreadable;
    std::string problem = StreamProblem(streamed, record);
    if (fclose(to) != 0 && problem.empty()) problem = "cannot be written: " + std::string(strerror(errno));
    HeldFolder *folder = NULL;
    if (problem.empty()) problem = HoldCategoryFolder(extraction, folderText, &folder);
    if (problem.empty() && !RenameBetween(extraction->root, temporary, folder, name, &reason))
        problem = "cannot be written: " + reason;
    if (!problem.empty()) {
        RemoveIn(extraction->root, temporary);
        return problem;
    }
    ProgressClear();
    printf("%s\n", PrintableUtf8(target).c_str());
    extraction->files.Put(record->category, record->name, target);
    extraction->filesWritten++;
    return std::string();
}

// Extracts the entries that the installer visits, naming each one that it does not write; returns how many
// problems it named.
static int ExtractEntries(Extraction *extraction, const PackageHeader &header, const EntryRecord *records,
                          int32_t count)
{
    int problems = 0;
    std::string countProblem = FileCountProblem(header, count);
    if (!countProblem.empty()) {
        PrintError(countProblem);
        problems++;
    }
    extraction->packageEnd = PackageEnd(extraction->source);
    std::vector<RecordVerdict> verdicts = JudgeSetup(header.fileCount, records, count, *extraction->traits);
    if (verdicts.size() != (size_t)count) {
        PrintError("not enough memory to compare the entries' names");
        return problems + 1;
    }
    ProgressStart(InstalledTotal(extraction->source, records, verdicts), count);
    extraction->records = records;
    extraction->count = count;
    extraction->chain = NewLzmaChain();
    for (int32_t i = 0; i < count; i++) {
        const EntryRecord *record = &records[i];
        ProgressFile(ReadableText(record->name, sizeof record->name, extraction->reading->codePage), i + 1,
                     InstalledSize(extraction->source, record, verdicts[(size_t)i]));
        if (verdicts[(size_t)i].fate == RecordNotVisited) {
            PrintError("warning: " + EntryLabel(i, record, extraction->reading->codePage) + " " +
                       VerdictProblem(verdicts, records, i, extraction->reading->codePage));
            continue;
        }
        // A name that holds a folder is refused too: DIR is new or empty, and the installer makes no folder that a
        // name holds, so it writes such a name only where the folder already exists.
        std::string problem = VerdictProblem(verdicts, records, i, extraction->reading->codePage);
        if (problem.empty()) problem = ExtractEntryTo(extraction, i);
        if (!problem.empty()) {
            PrintError("not extracted: " + EntryLabel(i, record, extraction->reading->codePage) + " " + problem);
            problems++;
        }
    }
    ProgressEnd();
    FreeLzmaChain(extraction->chain);
    extraction->chain = NULL;
    return problems;
}

int ExtractSetup(const std::string &setup, const std::string &folder, const CodePageTraits &traits,
                 const TextReading &reading)
{
    PathKind kind = KindOfPath(folder);
    if (kind == PathFolder) {
        std::vector<FolderItem> items;
        std::string error;
        if (!ListFolder(folder, &items, &error)) {
            PrintError(error);
            return ExitFailed;
        }
        if (!items.empty()) {
            PrintError("folder " + Quoted(folder) + " is not empty; --extract writes only into a new or empty folder");
            return ExitFailed;
        }
    } else if (kind != PathMissing) {
        PrintError(Quoted(folder) + " is not a folder");
        return ExitFailed;
    }
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    Extraction extraction(&traits, &reading);
    std::string error;
    if (OpenSetup(setup, Quoted(setup), &extraction.source, &header, &records, &count, &error) != PackageLoaded) {
        PrintError(error);
        return ExitFailed;
    }
    extraction.folder = folder;
    int problems = 1;
    if (kind == PathMissing && !MakeFolder(folder, &error)) {
        PrintError("cannot make folder " + Quoted(folder) + ": " + error);
    } else if ((extraction.root = HoldFolder(folder, &error)) == NULL) {
        PrintError("cannot open folder " + Quoted(folder) + ": " + error);
    } else {
        problems = ExtractEntries(&extraction, header, records, count);
        for (const auto &made : extraction.folders.Values()) ReleaseFolder(made.second);
        ReleaseFolder(extraction.root);
        // A folder made for nothing is taken back.
        if (kind == PathMissing && extraction.filesWritten == 0) RemoveEmptyFolder(folder);
        printf("%s: %d file%s written into %s; names read in code page %s; %d problem%s\n", PrintableUtf8(setup).c_str(),
               extraction.filesWritten, extraction.filesWritten == 1 ? "" : "s", PrintableUtf8(folder).c_str(),
               ReadingCodePage(reading, header.packageName, header.packageVersion, records, count).c_str(), problems,
               problems == 1 ? "" : "s");
    }
    fclose(extraction.source);
    free(records);
    return problems == 0 ? ExitOk : ExitFailed;
}
