// pxpack: builds a setup file (installer stub + package of files), and lists or checks the package of an existing one.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "package_writer.h"
#include "../src/install/categories.h"
#include "../src/install/entry_paths.h"
#include "../src/install/name_rules.h"
#include "../src/package/entry_stream.h"
#include "../src/package/package_reader.h"

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

static const char kUsage[] =
    "usage: pxpack --stub STUB --out SETUP --name NAME --version VERSION [--no-checksums]\n"
    "              CATEGORY:PATH[=INSTALLNAME]...\n"
    "       pxpack --list SETUP\n"
    "       pxpack --check SETUP\n"
    "       pxpack --help\n";

static const char kHelp[] =
    "\n"
    "Builds a setup file: a copy of the installer STUB followed by a package of files,\n"
    "or lists or checks the package that a setup file carries.\n"
    "\n"
    "  --stub STUB        the installer program to copy (setup.exe as built, without a package)\n"
    "  --out SETUP        the setup file to write; an existing file is replaced only on success\n"
    "  --name NAME        the package name shown by the installer, at most 127 bytes\n"
    "  --version VERSION  the package version shown by the installer, at most 87 bytes\n"
    "  --no-checksums     store no CRC-32 with the entries (the installer then checks none)\n"
    "  --list SETUP       print the package name, version and entries of SETUP, and which entries\n"
    "                     carry a CRC-32\n"
    "  --check SETUP      read SETUP as the installer would and verify every CRC-32; one line per\n"
    "                     problem, exit status 1 when the installer would refuse the file or an entry\n"
    "  --help, -h         print this help\n"
    "Options also take the form --option=VALUE. '--' ends the options.\n"
    "\n"
    "Each file is CATEGORY:PATH[=INSTALLNAME], installed in the order given:\n"
    "  CATEGORY     a code or its name: 0 languages (Languages\\), 1 root (the destination itself),\n"
    "               2 help (Help\\), 3 plugins (Plugins\\), 4 plugins-ecw (Plugins\\Ecw\\),\n"
    "               5 plugins-8bf (Plugins\\Adobe 8BF\\)\n"
    "  PATH         the file to pack; it may hold ':' (C:\\dir\\file.8bf); it is read when packing\n"
    "  INSTALLNAME  the name in the category folder, at most 259 bytes, after the LAST '=';\n"
    "               default: PATH's own file name. A PATH that holds '=' needs an explicit =INSTALLNAME.\n"
    "An install name may not be rooted, hold ':' or a '.' or '..' component. A name with a folder\n"
    "(Sub\\a.chm) is accepted with a warning: the installer does not make that folder.\n"
    "Empty files are refused (the installer counts them as not installed), and so is a setup\n"
    "file of 2 GiB or more. Nothing is written unless every check passes.\n"
    "Each entry carries the CRC-32 of its bytes; the installer refuses an entry whose bytes do\n"
    "not match it (a damaged download), leaving any old file of that name as it was.\n"
    "\n"
    "Example:\n"
    "  pxpack --stub setup.exe --out MyPlugins.exe --name \"My Plugins\" --version 1.2 \\\n"
    "         plugins-8bf:build/a.8bf help:docs/a.chm root:readme.txt=MyPlugins.txt\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (no output written) or problems found by --check,\n"
    "2 wrong command line.\n";

static void PrintError(const std::string &message)
{
    fprintf(stderr, "pxpack: %s\n", message.c_str());
}

static int UsageError(const std::string &message)
{
    PrintError(message);
    fputs(kUsage, stderr);
    fputs("Try 'pxpack --help' for more information.\n", stderr);
    return ExitUsage;
}

static std::string Quoted(const std::string &text)
{
    return "'" + text + "'";
}

static int EqualIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char x = (*a >= 'A' && *a <= 'Z') ? (char)(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? (char)(*b - 'A' + 'a') : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

static const int kCategoryCount = (int)(sizeof kCategories / sizeof kCategories[0]);

static int ParseCategory(const std::string &text, int32_t *code)
{
    for (int i = 0; i < kCategoryCount; i++) {
        char digits[4];
        snprintf(digits, sizeof digits, "%d", (int)kCategories[i].code);
        if (text == digits || EqualIgnoringCase(text.c_str(), kCategories[i].builderName)) {
            *code = kCategories[i].code;
            return 1;
        }
    }
    return 0;
}

static const char *CategoryName(int32_t code)
{
    for (int i = 0; i < kCategoryCount; i++)
        if (kCategories[i].code == code) return kCategories[i].builderName;
    return "unknown";
}

// Both separators count, and a drive prefix (C:file) goes too: the names end up on Windows whatever
// system builds the package. Any other ':' stays, so that the name is refused rather than cut silently.
static std::string BaseName(const std::string &path)
{
    size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos && cut + 1 > start) start = cut + 1;
    return path.substr(start);
}

struct InputFile {
    std::string argument;  // as given, for messages
    std::string path;
    int32_t category;
    std::string installName;
    int64_t size;
};

// CATEGORY before the first ':' (categories never hold one, paths may), INSTALLNAME after the last '='.
static int ParseFileArgument(const std::string &argument, InputFile *file, std::string *error)
{
    size_t colon = argument.find(':');
    if (colon == std::string::npos) {
        *error = "file argument " + Quoted(argument) + " has no CATEGORY: in front";
        return 0;
    }
    std::string category = argument.substr(0, colon);
    if (!ParseCategory(category, &file->category)) {
        *error = "unknown category " + Quoted(category) + " in " + Quoted(argument) +
                 " (use 0-5 or languages, root, help, plugins, plugins-ecw, plugins-8bf)";
        return 0;
    }
    std::string rest = argument.substr(colon + 1);
    size_t equals = rest.rfind('=');
    file->path = equals == std::string::npos ? rest : rest.substr(0, equals);
    if (file->path.empty()) {
        *error = "file argument " + Quoted(argument) + " names no file";
        return 0;
    }
    file->installName = equals == std::string::npos ? BaseName(file->path) : rest.substr(equals + 1);
    file->argument = argument;
    file->size = 0;
    return 1;
}

enum MeasureResult { MeasureOk, MeasureUnreadable, MeasureTooLarge };

// A long is 32 bits on Windows, so there a file of 2 GiB or more shows up as a failed seek, a negative position
// or a position that is not the end.
static int MeasureFile(const std::string &path, int64_t *size, std::string *reason)
{
    FILE *stream = fopen(path.c_str(), "rb");
    if (stream == NULL) {
        *reason = strerror(errno);
        return MeasureUnreadable;
    }
    // A folder opens on some systems and only fails on reading.
    unsigned char probe;
    if (fread(&probe, 1, 1, stream) != 1 && ferror(stream)) {
        *reason = strerror(errno);
        fclose(stream);
        return MeasureUnreadable;
    }
    int result = MeasureOk;
    long end = -1;
    if (fseek(stream, 0, SEEK_END) != 0 || (end = ftell(stream)) < 0) result = MeasureTooLarge;
    // Some run-times give the position modulo 4 GiB; a true end has nothing after it.
    if (result == MeasureOk && (fseek(stream, end, SEEK_SET) != 0 || fgetc(stream) != EOF || !feof(stream)))
        result = MeasureTooLarge;
    fclose(stream);
    *size = end;
    if (result == MeasureOk && *size > INT32_MAX) result = MeasureTooLarge;
    return result;
}

enum CopyResult { CopyOk, CopyCannotOpen, CopyShortRead, CopyChanged, CopyWriteFailed };

// Copies exactly size bytes in chunks, adding up their CRC-32 in crc when it is given; a file that shrank or grew
// since it was measured fails the build.
static int CopyFileBytes(const std::string &path, int64_t size, FILE *to, uint32_t *crc)
{
    static char buffer[1 << 18];
    FILE *from = fopen(path.c_str(), "rb");
    if (from == NULL) return CopyCannotOpen;
    int result = CopyOk;
    int64_t left = size;
    while (left > 0) {
        size_t chunk = left < (int64_t)sizeof buffer ? (size_t)left : sizeof buffer;
        size_t got = fread(buffer, 1, chunk, from);
        if (got != chunk) {
            result = CopyShortRead;
            break;
        }
        if (crc != NULL) *crc = EntryCrc32(*crc, (const unsigned char *)buffer, chunk);
        if (fwrite(buffer, 1, chunk, to) != chunk) {
            result = CopyWriteFailed;
            break;
        }
        left -= (int64_t)chunk;
    }
    if (result == CopyOk && fgetc(from) != EOF) result = CopyChanged;
    fclose(from);
    return result;
}

static int WriteBytes(FILE *to, const std::string &bytes)
{
    return fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size();
}

static int FileOpens(const std::string &path)
{
    FILE *stream = fopen(path.c_str(), "rb");
    if (stream == NULL) return 0;
    fclose(stream);
    return 1;
}

// A name beside base that no file has yet, so that no file of the user's is overwritten or removed.
static int UnusedName(const std::string &base, std::string *name)
{
    for (int i = 0; i < 1000; i++) {
        *name = i == 0 ? base : base + std::to_string(i);
        if (!FileOpens(*name)) return 1;
    }
    return 0;
}

// POSIX rename replaces the target; the Windows run-time refuses an existing one, so there the old file
// is moved aside first and put back if the new one cannot take its place.
static int MoveIntoPlace(const std::string &temporary, const std::string &output, std::string *error)
{
    if (rename(temporary.c_str(), output.c_str()) == 0) return 1;
    std::string firstReason = strerror(errno);
    std::string aside;
    if (!FileOpens(output) || !UnusedName(output + ".pxpack-old", &aside) ||
        rename(output.c_str(), aside.c_str()) != 0) {
        *error = "cannot write " + Quoted(output) + ": " + firstReason;
        return 0;
    }
    if (rename(temporary.c_str(), output.c_str()) != 0) {
        *error = "cannot replace " + Quoted(output) + ": " + strerror(errno);
        if (rename(aside.c_str(), output.c_str()) != 0)
            *error += "; the previous file is kept as " + Quoted(aside);
        return 0;
    }
    if (remove(aside.c_str()) != 0)
        PrintError("warning: the previous " + Quoted(output) + " is left as " + Quoted(aside));
    return 1;
}

// Measures one input file, reporting why it cannot be packed; what names it in messages ("stub 'x'").
static int MeasureInput(const std::string &path, const std::string &what, const char *emptyReason, int64_t *size)
{
    std::string reason;
    int result = MeasureFile(path, size, &reason);
    if (result == MeasureUnreadable) {
        PrintError("cannot read " + what + ": " + reason);
        return 0;
    }
    if (result == MeasureTooLarge) {
        PrintError(what + " is 2 GiB or larger");
        return 0;
    }
    if (*size == 0) {
        PrintError(what + " is empty; " + emptyReason);
        return 0;
    }
    return 1;
}

struct BuildOptions {
    std::string stub;
    std::string output;
    std::string name;
    std::string version;
    std::vector<InputFile> files;
    bool checksums = true;
};

static void WarnAboutInstallNames(const std::vector<InputFile> &files)
{
    for (size_t i = 0; i < files.size(); i++) {
        const InputFile &file = files[i];
        if (file.installName.find_first_of("\\/") != std::string::npos)
            PrintError("warning: install name " + Quoted(file.installName) +
                       " holds a folder that the installer does not make; it installs only where it exists");
        for (size_t j = 0; j < i; j++) {
            if (files[j].category == file.category && EqualIgnoringCase(files[j].installName.c_str(),
                                                                        file.installName.c_str()))
                PrintError("warning: " + Quoted(file.argument) + " installs over " + Quoted(files[j].argument));
        }
    }
}

static std::vector<WriterEntry> WriterEntries(const std::vector<InputFile> &files)
{
    std::vector<WriterEntry> entries;
    for (const InputFile &file : files) entries.push_back({file.category, file.installName, file.size});
    return entries;
}

static std::string CopyFailure(int result, const std::string &what)
{
    switch (result) {
    case CopyCannotOpen: return "cannot open " + what + ": " + strerror(errno);
    case CopyShortRead: return "cannot read all of " + what + " (did it shrink?)";
    case CopyChanged: return what + " grew while it was packed";
    default: return "cannot write the setup file while copying " + what;
    }
}

// Writes stub, header, the files' bytes, directory and trailer into the open temporary; "" or the reason.
// The checksums are taken from the bytes as they are copied, so they vouch for what the setup file holds.
static std::string WriteSetup(FILE *to, const BuildOptions &options, int64_t stubSize, const PackagePlan &plan)
{
    int copied = CopyFileBytes(options.stub, stubSize, to, NULL);
    if (copied != CopyOk) return CopyFailure(copied, "stub " + Quoted(options.stub));
    if (!WriteBytes(to, std::string((size_t)plan.fillSize, '\0')) || !WriteBytes(to, plan.header))
        return "cannot write the package header";
    std::vector<WriterEntry> entries = WriterEntries(options.files);
    for (size_t i = 0; i < options.files.size(); i++) {
        const InputFile &file = options.files[i];
        entries[i].checksummed = options.checksums;
        copied = CopyFileBytes(file.path, file.size, to, options.checksums ? &entries[i].checksum : NULL);
        if (copied != CopyOk) return CopyFailure(copied, "file " + Quoted(file.path));
    }
    // Same records, same lengths: only the reserved fields differ from the plan's directory.
    std::string directory = EncodeDirectory(entries, plan.dataOffsets);
    if (!WriteBytes(to, directory) || !WriteBytes(to, plan.trailer)) return "cannot write the package directory";
    return std::string();
}

static int BuildSetup(const BuildOptions &options)
{
    std::string error;
    PackagePlan plan;
    // Names, version and install names are checked before any file is touched.
    if (!PlanPackage(0, options.name, options.version, WriterEntries(options.files), &plan, &error)) {
        PrintError(error);
        return ExitFailed;
    }

    BuildOptions measured = options;
    int64_t stubSize = 0;
    if (!MeasureInput(options.stub, "stub " + Quoted(options.stub), "it must be the installer program", &stubSize))
        return ExitFailed;
    for (InputFile &file : measured.files) {
        if (!MeasureInput(file.path, "file " + Quoted(file.path) + " of " + Quoted(file.argument),
                          "the installer would count it as not installed", &file.size))
            return ExitFailed;
    }
    // Ending on the signing boundary lets code signing append its certificate table without padding.
    if (!PlanPackage(stubSize, measured.name, measured.version, WriterEntries(measured.files), &plan, &error, true,
                     SIGNING_ALIGNMENT)) {
        PrintError(error);
        return ExitFailed;
    }
    WarnAboutInstallNames(measured.files);
    {
        PackageHeader header;
        EntryRecord *records = NULL;
        int32_t count = 0;
        if (ReadPackageFile(options.stub.c_str(), &header, &records, &count) == PackageLoaded) {
            free(records);
            PrintError("warning: stub " + Quoted(options.stub) + " already carries a package; only the new one is used");
        }
    }

    std::string temporary;
    if (!UnusedName(options.output + ".pxpack-tmp", &temporary)) {
        PrintError("cannot find a temporary name beside " + Quoted(options.output));
        return ExitFailed;
    }
    FILE *to = fopen(temporary.c_str(), "wb");
    if (to == NULL) {
        PrintError("cannot write " + Quoted(options.output) + ": " + strerror(errno));
        return ExitFailed;
    }
    error = WriteSetup(to, measured, stubSize, plan);
    if (fflush(to) != 0 && error.empty()) error = "cannot write " + Quoted(temporary) + ": " + strerror(errno);
    if (fclose(to) != 0 && error.empty()) error = "cannot write " + Quoted(temporary) + ": " + strerror(errno);
    if (!error.empty() || !MoveIntoPlace(temporary, options.output, &error)) {
        remove(temporary.c_str());
        PrintError(error);
        return ExitFailed;
    }
    printf("%s: %d files, %lld bytes\n", options.output.c_str(), (int)measured.files.size(),
           (long long)plan.totalSize);
    return ExitOk;
}

// Text fields need not end inside their width in a damaged package; print at most the width.
static int FieldLength(const char *field, size_t width)
{
    return (int)strnlen(field, width);
}

// Why the reader (the installer's own) refused a setup file, in one line about subject ("'x.exe'", "the file").
static std::string ReadRefusal(PackageReadResult result, const std::string &subject)
{
    switch (result) {
    case PackageUnreadable: return "cannot read " + subject + ": " + strerror(errno);
    case PackageEmpty: return subject + " holds no package";
    case PackageWrongVersion: return subject + " holds a package of another format version (not 1.0)";
    case PackageNoMemory: return subject + ": not enough memory for the package directory";
    case PackageDamaged: return subject + " holds a damaged package";
    case PackageLoaded: break;
    }
    return subject + " was read";
}

static int ListSetup(const std::string &path)
{
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    PackageReadResult result = ReadPackageFile(path.c_str(), &header, &records, &count);
    if (result != PackageLoaded) {
        PrintError(ReadRefusal(result, Quoted(path)));
        return ExitFailed;
    }
    printf("package:   %.*s\n", FieldLength(header.packageName, sizeof header.packageName), header.packageName);
    printf("version:   %.*s\n", FieldLength(header.packageVersion, sizeof header.packageVersion),
           header.packageVersion);
    printf("fileCount: %d\n", (int)header.fileCount);
    printf("entries:   %d\n", (int)count);
    printf("%-15s %10s %10s  %-8s  %s\n", "category", "offset", "size", "crc-32", "name");
    for (int32_t i = 0; i < count; i++) {
        const EntryRecord *record = &records[i];
        char checksum[16];
        if (EntryHasChecksum(record))
            snprintf(checksum, sizeof checksum, "%08x", (unsigned)(uint32_t)record->reserved0);
        else
            snprintf(checksum, sizeof checksum, "none");
        printf("%-2d %-12s %10d %10d  %-8s  ", (int)record->category, CategoryName(record->category),
               (int)record->dataOffset, (int)record->dataSize, checksum);
        fwrite(record->name, 1, (size_t)record->nameLength, stdout);
        printf("%s\n", i >= header.fileCount ? "  (not installed: after fileCount)"
                       : record->dataSize <= 0 ? "  (not installed: empty)" : "");
    }
    free(records);
    return ExitOk;
}

static std::string EntryLabel(int32_t index, const EntryRecord *record)
{
    return "entry " + std::to_string(index) + " " +
           Quoted(std::string(record->name, strnlen(record->name, sizeof record->name)));
}

// What the installer would make of one entry that it installs, or "" when it installs it; source is open on the
// setup file, for the checksum.
static std::string EntryProblem(const EntryRecord *record, FILE *source)
{
    static unsigned char buffer[1 << 20];
    if (record->dataSize <= 0)
        return "is empty (size " + std::to_string(record->dataSize) + "); the installer counts it as not installed";
    // The installer's own composition, with the shortest destination: what fails here fails everywhere.
    char folder[PATH_TEXT_SIZE];
    char target[PATH_TEXT_SIZE];
    if (!IsContainedName(record->name))
        return "has a name that would leave its category folder or names a device; the installer refuses it";
    if (!ComposeEntryPaths("", record->category, record->name, folder, target))
        return "has a name too long for its category folder; the installer refuses it";
    if (!EntryHasChecksum(record)) return std::string();
    switch (StreamEntry(source, record, buffer, sizeof buffer, NULL, NULL)) {
    case EntryStreamed: return std::string();
    case EntryChecksumMismatch: {
        char stored[16];
        snprintf(stored, sizeof stored, "%08x", (unsigned)(uint32_t)record->reserved0);
        return std::string("does not match its CRC-32 ") + stored + "; the installer refuses it";
    }
    default: return "cannot be read whole; the installer refuses it";
    }
}

// Reports the problems the installer would meet in the first fileCount records; returns how many.
static int CountEntryProblems(const std::string &path, const PackageHeader &header, const EntryRecord *records,
                              int32_t count, FILE *source, int *checked)
{
    int problems = 0;
    // The installer walks the first fileCount records and succeeds only when it writes that many files.
    if (header.fileCount < 0) {
        printf("%s: fileCount %d is negative; the installer installs nothing and reports failure\n", path.c_str(),
               (int)header.fileCount);
        problems++;
    } else if (header.fileCount > count) {
        printf("%s: fileCount %d exceeds the %d entries; the installer cannot succeed\n", path.c_str(),
               (int)header.fileCount, (int)count);
        problems++;
    }
    for (int32_t i = 0; i < header.fileCount && i < count; i++) {
        std::string problem = EntryProblem(&records[i], source);
        if (!problem.empty()) {
            printf("%s: %s %s\n", path.c_str(), EntryLabel(i, &records[i]).c_str(), problem.c_str());
            problems++;
        } else if (EntryHasChecksum(&records[i])) {
            (*checked)++;
        }
    }
    return problems;
}

// Reads the setup file as the installer would: the same reader, name rules and checksum; one line per problem.
static int CheckSetup(const std::string &path)
{
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    PackageReadResult result = ReadPackageFile(path.c_str(), &header, &records, &count);
    if (result != PackageLoaded) {
        printf("%s: %s; the installer refuses it\n", path.c_str(), ReadRefusal(result, "the file").c_str());
        return ExitFailed;
    }
    int problems = 0;
    int checked = 0;
    FILE *source = fopen(path.c_str(), "rb");
    if (source == NULL) {
        printf("%s: %s\n", path.c_str(), ReadRefusal(PackageUnreadable, "the file").c_str());
        problems++;
    } else {
        problems = CountEntryProblems(path, header, records, count, source, &checked);
        fclose(source);
        int32_t installed = header.fileCount < 0 ? 0 : header.fileCount < count ? header.fileCount : count;
        printf("%s: %d of %d entries to install verified by CRC-32; %d problem%s\n", path.c_str(), checked,
               (int)installed, problems, problems == 1 ? "" : "s");
    }
    free(records);
    return problems == 0 ? ExitOk : ExitFailed;
}

int main(int argc, char **argv)
{
    BuildOptions options;
    std::string list;
    std::string check;
    bool noChecksums = false;
    std::vector<std::string> fileArguments;
    struct ValueOption {
        const char *flag;
        std::string *value;
        int given;
    } valueOptions[] = {{"--stub", &options.stub, 0}, {"--out", &options.output, 0},
                        {"--name", &options.name, 0}, {"--version", &options.version, 0},
                        {"--list", &list, 0},         {"--check", &check, 0}};
    const int kOptionCount = (int)(sizeof valueOptions / sizeof valueOptions[0]);
    const int kBuildOptionCount = 4; // the first four build a setup file; --list and --check read one
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        std::string argument = argv[i];
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            fileArguments.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = 1;
            continue;
        }
        if (argument == "--no-checksums") {
            if (noChecksums) return UsageError("option --no-checksums given twice");
            noChecksums = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            fputs(kUsage, stdout);
            fputs(kHelp, stdout);
            return ExitOk;
        }
        size_t equals = argument.find('=');
        std::string flag = argument.substr(0, equals);
        ValueOption *option = NULL;
        for (ValueOption &candidate : valueOptions)
            if (flag == candidate.flag) option = &candidate;
        if (option == NULL) return UsageError("unknown option " + Quoted(argument));
        if (option->given) return UsageError("option " + flag + " given twice");
        option->given = 1;
        if (equals != std::string::npos) {
            *option->value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            *option->value = argv[++i];
        } else {
            return UsageError("option " + flag + " needs a value");
        }
    }
    for (int reading = kBuildOptionCount; reading < kOptionCount; reading++) {
        if (!valueOptions[reading].given) continue;
        std::string flag = valueOptions[reading].flag;
        for (int i = 0; i < kOptionCount; i++)
            if (i != reading && valueOptions[i].given)
                return UsageError(flag + " cannot be combined with " + valueOptions[i].flag);
        if (noChecksums) return UsageError(flag + " cannot be combined with --no-checksums");
        if (!fileArguments.empty()) return UsageError(flag + " takes one file, not " + Quoted(fileArguments[0]));
        return flag == "--list" ? ListSetup(list) : CheckSetup(check);
    }
    if (argc == 1) return UsageError("nothing to do");
    options.checksums = !noChecksums;
    for (int i = 0; i < kBuildOptionCount; i++)
        if (!valueOptions[i].given) return UsageError(std::string("option ") + valueOptions[i].flag + " is missing");
    if (fileArguments.empty()) return UsageError("no files to package");
    for (const std::string &argument : fileArguments) {
        InputFile file;
        std::string error;
        if (!ParseFileArgument(argument, &file, &error)) return UsageError(error);
        options.files.push_back(file);
    }
    return BuildSetup(options);
}
