// --extract: writes what the installer would install from a setup file into a new or empty folder.
#include "extract_setup.h"

#include <errno.h>
#include <stdio.h>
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
#include "setup_walk.h"
#include "../src/portable/categories.h"
#include "../src/portable/entry_stream.h"
#include "install_path_map.h"
#include "../src/portable/package_reader.h"

// The state of one extraction. Files and folders are kept by install path as the file system compares names, so that
// a file and a folder can never take one name; the record verdict has already refused a second file of one name.
struct Extraction {
    std::string folder;  // DIR
    HeldFolder *root = NULL;
    const CodePageTraits *traits = NULL;
    const JudgedSetup *setup = NULL;
    InstallPathMap<std::string> files;   // the path written for each install path
    InstallPathMap<HeldFolder *> folders; // the category folders made, held open
    int filesWritten = 0;
    int problems = 0;
    // The entry at hand, while its bytes go to a temporary file in DIR: where it goes, and that file.
    std::string folderText;
    std::string name;
    std::string target;
    std::string temporary;
    FILE *to = NULL;

    explicit Extraction(const CodePageTraits *traits) : traits(traits), files(traits), folders(traits) {}
};

static int WritePieceToStream(void *context, const unsigned char *piece, size_t size)
{
    ProgressAdvance((int64_t)size);
    return fwrite(piece, 1, size, (FILE *)context) == size;
}

// The bytes that a visited entry installs, for the progress line; 0 where they cannot be read.
static int64_t VisitedSize(FILE *source, const EntryRecord *record, const RecordVerdict &verdict)
{
    if (verdict.fate == RecordNotVisited) return 0;
    int64_t size = InstalledSize(source, record);
    return size > 0 ? size : 0;
}

static int64_t InstalledTotal(const JudgedSetup &setup)
{
    int64_t total = 0;
    for (int32_t i = 0; i < setup.count; i++)
        total += VisitedSize(setup.stream, &setup.records[i], setup.verdicts[(size_t)i]);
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

// Before an entry's bytes, for every record: the progress line's file, and where the bytes of an entry the installer
// writes go. They go to a temporary file in DIR first and take their place only once they are complete and match their
// checksum, so a refused entry leaves no file and replaces none. "" or why the entry cannot be written.
static std::string PrepareEntry(void *context, const RecordAtHand &at, EntryPieceReceiver *receive, void **receiver)
{
    Extraction *extraction = (Extraction *)context;
    const EntryRecord *record = at.record;
    ProgressFile(ReadableText(record->name, sizeof record->name, extraction->setup->codePage), at.index + 1,
                 VisitedSize(extraction->setup->stream, record, *at.verdict));
    if (!at.bytesWanted) return std::string();
    const char *subfolder = CategorySubfolder(record->category);
    extraction->folderText = subfolder != NULL ? subfolder : "";
    if (extraction->folders.Find(record->category, record->name) != NULL)
        return "has the name of a folder that an earlier entry needed";
    // Written under the name that Windows shows for the package's code page, in this system's spelling.
    if (!NativeFileName(record->name, extraction->traits->codePage, &extraction->name))
        return "cannot be written: its name has no exact form as a file name of this system";
    extraction->target = JoinPath(extraction->folder, NativeFolderText(extraction->folderText) + extraction->name);
    std::string reason;
    extraction->to = CreateTemporaryFile(extraction->root, ".pxpack-extract", &extraction->temporary, &reason);
    if (extraction->to == NULL)
        return "cannot be written: cannot make a temporary file in " + Quoted(extraction->folder) + ": " + reason;
    *receive = WritePieceToStream;
    *receiver = extraction->to;
    return std::string();
}

// Puts the temporary file of the entry at hand, whose bytes have been streamed with problem, in its place below DIR;
// "" or why the entry was not written, its temporary file then removed.
static std::string PlaceEntry(Extraction *extraction, const RecordAtHand &at, std::string problem)
{
    if (fclose(extraction->to) != 0 && problem.empty()) problem = "cannot be written: " + std::string(strerror(errno));
    extraction->to = NULL;
    HeldFolder *folder = NULL;
    std::string reason;
    if (problem.empty()) problem = HoldCategoryFolder(extraction, extraction->folderText, &folder);
    if (problem.empty() && !RenameBetween(extraction->root, extraction->temporary, folder, extraction->name, &reason))
        problem = "cannot be written: " + reason;
    if (!problem.empty()) {
        RemoveIn(extraction->root, extraction->temporary);
        return problem;
    }
    ProgressClear();
    printf("%s\n", PrintableUtf8(extraction->target).c_str());
    extraction->files.Put(at.record->category, at.record->name, extraction->target);
    extraction->filesWritten++;
    return std::string();
}

// Each record once its bytes were streamed: the entry put in place, or a line naming why it was not.
static void TakeEntry(void *context, const RecordAtHand &at)
{
    Extraction *extraction = (Extraction *)context;
    std::string label = EntryLabel(at.index, at.record, extraction->setup->codePage);
    if (!at.visited) {
        PrintError("warning: " + label + " " + at.verdictWords);
        return;
    }
    // A name that holds a folder is refused too: DIR is new or empty, and the installer makes no folder that a name
    // holds, so it writes such a name only where the folder already exists.
    std::string problem = at.verdictWords.empty() ? at.problem : at.verdictWords;
    if (extraction->to != NULL) problem = PlaceEntry(extraction, at, problem);
    if (!problem.empty()) {
        PrintError("not extracted: " + label + " " + problem);
        extraction->problems++;
    }
}

// Extracts the entries that the installer visits, naming each one that it does not write; returns how many
// problems it named.
static int ExtractEntries(Extraction *extraction)
{
    const JudgedSetup &setup = *extraction->setup;
    std::string countProblem = FileCountProblem(setup.header, setup.count);
    if (!countProblem.empty()) {
        PrintError(countProblem);
        extraction->problems++;
    }
    ProgressStart(InstalledTotal(setup), setup.count);
    RecordReader reader;
    reader.wording = WordsOfCheck;
    reader.readsBytes = true;
    reader.context = extraction;
    reader.before = PrepareEntry;
    reader.take = TakeEntry;
    WalkRecords(setup, reader);
    ProgressEnd();
    return extraction->problems;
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
    JudgedSetup judged;
    std::string error;
    if (OpenJudgedSetup(setup, Quoted(setup), traits, &judged, &error) != SetupJudged) {
        PrintError(error);
        return ExitFailed;
    }
    Extraction extraction(&traits);
    extraction.setup = &judged;
    extraction.folder = folder;
    int problems = 1;
    if (kind == PathMissing && !MakeFolder(folder, &error)) {
        PrintError("cannot make folder " + Quoted(folder) + ": " + error);
    } else if ((extraction.root = HoldFolder(folder, &error)) == NULL) {
        PrintError("cannot open folder " + Quoted(folder) + ": " + error);
    } else {
        problems = ExtractEntries(&extraction);
        for (const auto &made : extraction.folders.Values()) ReleaseFolder(made.second);
        ReleaseFolder(extraction.root);
        // A folder made for nothing is taken back.
        if (kind == PathMissing && extraction.filesWritten == 0) RemoveEmptyFolder(folder);
        const PackageHeader &header = judged.header;
        printf("%s: %d file%s written into %s; names read in code page %s; %d problem%s\n", PrintableUtf8(setup).c_str(),
               extraction.filesWritten, extraction.filesWritten == 1 ? "" : "s", PrintableUtf8(folder).c_str(),
               ReadingCodePage(reading, header.packageName, header.packageVersion, judged.records, judged.count).c_str(),
               problems, problems == 1 ? "" : "s");
    }
    return problems == 0 ? ExitOk : ExitFailed;
}
