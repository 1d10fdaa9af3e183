// pxpack: builds a setup file (installer stub + package of files) from files or a laid-out folder, and lists,
// checks or extracts the package of an existing one.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "folder_access.h"
#include "package_writer.h"
#include "../src/install/categories.h"
#include "../src/install/entry_paths.h"
#include "../src/install/name_rules.h"
#include "../src/package/entry_stream.h"
#include "../src/package/package_reader.h"

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

static const char kUsage[] =
    "usage: pxpack --stub STUB --out SETUP --name NAME --version VERSION [--no-checksums]\n"
    "              [--from DIR] [CATEGORY:PATH[=INSTALLNAME]...]\n"
    "       pxpack --list SETUP\n"
    "       pxpack --check SETUP\n"
    "       pxpack --extract SETUP DIR\n"
    "       pxpack --help\n";

static const char kHelp[] =
    "\n"
    "Builds a setup file: a copy of the installer STUB followed by a package of files,\n"
    "or lists, checks or extracts the package that a setup file carries.\n"
    "\n"
    "  --stub STUB        the installer program to copy (setup.exe as built, without a package)\n"
    "  --out SETUP        the setup file to write; an existing file is replaced only on success\n"
    "  --name NAME        the package name shown by the installer, at most 127 bytes\n"
    "  --version VERSION  the package version shown by the installer, at most 87 bytes\n"
    "  --no-checksums     store no CRC-32 with the entries (the installer then checks none)\n"
    "  --from DIR         pack every file of DIR, laid out as the installer lays out a destination\n"
    "  --list SETUP       print the package name, version and entries of SETUP, and which entries\n"
    "                     carry a CRC-32\n"
    "  --check SETUP      read SETUP as the installer would and verify every CRC-32; one line per\n"
    "                     problem, exit status 1 when the installer would refuse the file or an entry\n"
    "  --extract SETUP DIR\n"
    "                     write the files that the installer would install from SETUP into DIR\n"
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
    "--from DIR packs DIR as the installer would install it: the files at the top of DIR as root\n"
    "files, and the files of its folders Languages, Help, Plugins, Plugins\\Ecw and\n"
    "Plugins\\Adobe 8BF (in any letter case) in those categories. They are packed sorted by install\n"
    "path, so every run gives the same file, and before any CATEGORY:PATH argument. Any other\n"
    "folder, an empty file, and a name that the installer would refuse or that is too long for\n"
    "its folder are refused with a line naming the path, and nothing is written.\n"
    "\n"
    "--extract SETUP DIR reads SETUP as the installer would (the same reader, name rules and\n"
    "CRC-32 checks) and writes each file that it would install into DIR and the category\n"
    "folders below it, printing each file written. DIR must be new or empty. An entry that is\n"
    "not written (a damaged one, a name that would leave DIR or one holding a folder, which the\n"
    "installer does not make) is named on a line of its own, leaves no file, and makes the exit\n"
    "status 1. Extracting a setup file built --from DIR gives DIR back byte for byte, its\n"
    "folders spelled as the installer spells them.\n"
    "\n"
    "Examples:\n"
    "  pxpack --stub setup.exe --out MyPlugins.exe --name \"My Plugins\" --version 1.2 \\\n"
    "         plugins-8bf:build/a.8bf help:docs/a.chm root:readme.txt=MyPlugins.txt\n"
    "  pxpack --stub setup.exe --out MyPlugins.exe --name \"My Plugins\" --version 1.2 --from staging\n"
    "  pxpack --check MyPlugins.exe\n"
    "  pxpack --extract MyPlugins.exe unpacked\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (no output written), problems found by --check or\n"
    "entries not written by --extract, 2 wrong command line.\n";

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

// Only ASCII letters fold: the installer's folder and category names are ASCII.
static char LowerAsciiChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

static int EqualIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (LowerAsciiChar(*a) != LowerAsciiChar(*b)) return 0;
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
    size_t folderPart = FolderPartLength(path.c_str(), PathLeadBytes());
    if (folderPart > start) start = folderPart;
    return path.substr(start);
}

struct InputFile {
    std::string argument;  // as given, for messages; a file found by --from has its path here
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

// The folder text, spelled as the installer spells it, of the folder called name inside the folder of folderText
// ("" for the destination itself); "" when the installer makes no such folder. Names match in any letter case.
static std::string InstallerSubfolder(const std::string &folderText, const std::string &name)
{
    std::string wanted = folderText + name + "\\";
    for (const CategoryInfo &category : kCategories) {
        if (category.subfolder == NULL) continue;
        std::string subfolder = category.subfolder;
        if (subfolder.size() >= wanted.size() &&
            EqualIgnoringCase(subfolder.substr(0, wanted.size()).c_str(), wanted.c_str()))
            return subfolder.substr(0, wanted.size());
    }
    return std::string();
}

// The category that installs into folderText, "" being the destination itself; -1 for none.
static int32_t CategoryOfFolder(const std::string &folderText)
{
    if (folderText.empty()) return CategoryRoot;
    for (const CategoryInfo &category : kCategories)
        if (category.subfolder != NULL && folderText == category.subfolder) return category.code;
    return -1;
}

static std::string InstallerFolderList()
{
    std::string list;
    for (const CategoryInfo &category : kCategories) {
        if (category.subfolder == NULL) continue;
        if (!list.empty()) list += ", ";
        list += std::string(category.subfolder, strlen(category.subfolder) - 1);
    }
    return list;
}

static std::string LowerAscii(std::string text)
{
    for (char &c : text) c = LowerAsciiChar(c);
    return text;
}

struct FolderWalk {
    std::vector<InputFile> files;
    // Install paths in lower case, with the path that claimed each: the installer's folders ignore letter case,
    // so two items that differ only in case would land on one file or folder.
    std::map<std::string, std::string> claimed;
};

static int Claim(FolderWalk *walk, const std::string &installPath, const std::string &path, std::string *error)
{
    std::string key = LowerAscii(installPath);
    std::map<std::string, std::string>::const_iterator earlier = walk->claimed.find(key);
    if (earlier != walk->claimed.end()) {
        *error = "cannot pack " + Quoted(path) + ": it installs to the same place as " + Quoted(earlier->second);
        return 0;
    }
    walk->claimed[key] = path;
    return 1;
}

// Takes the files of folder, which installs into folderText, and of the category folders below it; 0 and a
// one-line reason naming the path for anything the installer would not install as it stands.
static int WalkFolder(const std::string &folder, const std::string &folderText, FolderWalk *walk, std::string *error)
{
    std::vector<FolderItem> items;
    if (!ListFolder(folder, &items, error)) return 0;
    // Sorted only so that the first refusal is the same on every run.
    std::sort(items.begin(), items.end(),
              [](const FolderItem &a, const FolderItem &b) { return a.name < b.name; });
    for (const FolderItem &item : items) {
        std::string path = JoinPath(folder, item.name);
        // Possible outside Windows; the installer would take a backslash for a folder of its own.
        if (item.name.find_first_of("\\/") != std::string::npos) {
            *error = "cannot pack " + Quoted(path) + ": its name holds a backslash, which the installer takes for a folder";
            return 0;
        }
        if (item.kind == PathFolder) {
            std::string subfolder = InstallerSubfolder(folderText, item.name);
            if (subfolder.empty()) {
                *error = "cannot pack " + Quoted(path) + ": the installer makes no such folder (only " +
                         InstallerFolderList() + ")";
                return 0;
            }
            if (!Claim(walk, subfolder.substr(0, subfolder.size() - 1), path, error) ||
                !WalkFolder(path, subfolder, walk, error))
                return 0;
            continue;
        }
        if (item.kind != PathFile) {
            *error = "cannot pack " + Quoted(path) + ": it is neither a file nor a folder";
            return 0;
        }
        int32_t category = CategoryOfFolder(folderText);
        if (category < 0) {
            *error = "cannot pack " + Quoted(path) + ": the installer puts no files into " + Quoted(folderText);
            return 0;
        }
        if (!IsContainedName(item.name.c_str())) {
            *error = "cannot pack " + Quoted(path) + ": the installer refuses its name (a device, or one that " +
                     "would leave its folder)";
            return 0;
        }
        // The installer's own composition with the shortest destination: what fails here fails everywhere.
        char folderBuffer[PATH_TEXT_SIZE];
        char pathBuffer[PATH_TEXT_SIZE];
        if (!ComposeEntryPaths("", category, item.name.c_str(), folderBuffer, pathBuffer)) {
            *error = "cannot pack " + Quoted(path) + ": its install path " + Quoted(folderText + item.name) +
                     " is longer than 259 characters";
            return 0;
        }
        if (!Claim(walk, folderText + item.name, path, error)) return 0;
        InputFile file;
        file.argument = path;
        file.path = path;
        file.category = category;
        file.installName = item.name;
        file.size = 0;
        walk->files.push_back(file);
    }
    return 1;
}

static std::string InstallPath(const InputFile &file)
{
    const char *subfolder = CategorySubfolder(file.category);
    return (subfolder != NULL ? subfolder : "") + file.installName;
}

// The files of a folder laid out as an installed destination, sorted by install path so that every run packs
// them in the same order whatever order the system lists them in.
static int FilesOfFolder(const std::string &folder, std::vector<InputFile> *files)
{
    std::string error;
    if (KindOfPath(folder) != PathFolder) {
        PrintError("cannot read folder " + Quoted(folder) + ": there is no such folder");
        return 0;
    }
    FolderWalk walk;
    if (!WalkFolder(folder, "", &walk, &error)) {
        PrintError(error);
        return 0;
    }
    if (walk.files.empty()) {
        PrintError("folder " + Quoted(folder) + " holds no files to pack");
        return 0;
    }
    std::sort(walk.files.begin(), walk.files.end(),
              [](const InputFile &a, const InputFile &b) { return InstallPath(a) < InstallPath(b); });
    *files = walk.files;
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
        std::string what = "file " + Quoted(file.path);
        if (file.argument != file.path) what += " of " + Quoted(file.argument);
        if (!MeasureInput(file.path, what,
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

// Reads the package of a setup file with the installer's reader; 0 once it has said why the file was refused.
static int LoadSetup(const std::string &path, PackageHeader *header, EntryRecord **records, int32_t *count)
{
    PackageReadResult result = ReadPackageFile(path.c_str(), header, records, count);
    if (result == PackageLoaded) return 1;
    PrintError(ReadRefusal(result, Quoted(path)));
    return 0;
}

static int ListSetup(const std::string &path)
{
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    if (!LoadSetup(path, &header, &records, &count)) return ExitFailed;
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

// One buffer for every entry that is checked or extracted.
static unsigned char entryBuffer[1 << 20];

// Why the installer would not write an entry that it visits, judged by its record alone; "" when it would.
static std::string RecordProblem(const EntryRecord *record)
{
    if (record->dataSize <= 0)
        return "is empty (size " + std::to_string(record->dataSize) + "); the installer counts it as not installed";
    // The installer's own composition, with the shortest destination: what fails here fails everywhere.
    char folder[PATH_TEXT_SIZE];
    char target[PATH_TEXT_SIZE];
    if (!IsContainedName(record->name))
        return "has a name that would leave its category folder or names a device; the installer refuses it";
    if (!ComposeEntryPaths("", record->category, record->name, folder, target))
        return "has a name too long for its category folder; the installer refuses it";
    return std::string();
}

// Why an entry whose bytes were streamed is not written; "" when they all arrived and matched.
static std::string StreamProblem(int streamed, const EntryRecord *record)
{
    switch (streamed) {
    case EntryStreamed: return std::string();
    case EntryChecksumMismatch: {
        char stored[16];
        snprintf(stored, sizeof stored, "%08x", (unsigned)(uint32_t)record->reserved0);
        return std::string("does not match its CRC-32 ") + stored + "; the installer refuses it";
    }
    case EntryNotTakenOn: return "cannot be written: " + std::string(strerror(errno));
    default: return "cannot be read whole; the installer refuses it";
    }
}

// What the installer would make of one entry that it installs, or "" when it installs it; source is open on the
// setup file, for the checksum.
static std::string EntryProblem(const EntryRecord *record, FILE *source)
{
    std::string problem = RecordProblem(record);
    if (!problem.empty() || !EntryHasChecksum(record)) return problem;
    return StreamProblem(StreamEntry(source, record, entryBuffer, sizeof entryBuffer, NULL, NULL), record);
}

// The first problem of the header's fileCount, which the installer takes as its bound and its measure of success;
// "" when it is neither negative nor above the records.
static std::string FileCountProblem(const PackageHeader &header, int32_t count)
{
    if (header.fileCount < 0)
        return "fileCount " + std::to_string(header.fileCount) +
               " is negative; the installer installs nothing and reports failure";
    if (header.fileCount > count)
        return "fileCount " + std::to_string(header.fileCount) + " exceeds the " + std::to_string(count) +
               " entries; the installer cannot succeed";
    return std::string();
}

// Reports the problems the installer would meet in the first fileCount records; returns how many.
static int CountEntryProblems(const std::string &path, const PackageHeader &header, const EntryRecord *records,
                              int32_t count, FILE *source, int *checked)
{
    int problems = 0;
    // The installer walks the first fileCount records and succeeds only when it writes that many files.
    std::string countProblem = FileCountProblem(header, count);
    if (!countProblem.empty()) {
        printf("%s: %s\n", path.c_str(), countProblem.c_str());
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

// The state of one extraction. Files and folders are kept by install path in lower case, as the installer's
// folders ignore letter case: a later entry of an earlier entry's name replaces that file, as it does when
// installing, and a file and a folder can never take one name.
struct Extraction {
    std::string folder;  // DIR
    FILE *source = NULL;
    long packageEnd = -1;
    std::map<std::string, std::string> files;  // the path written for each install path
    std::set<std::string> folders;             // the category folders made
    int filesWritten = 0;
};

static int WritePieceToStream(void *context, const unsigned char *piece, size_t size)
{
    return fwrite(piece, 1, size, (FILE *)context) == size;
}

// Makes the folders of folderText ("Plugins\\Ecw\\") below DIR that are not there yet; "" or the reason.
static std::string MakeCategoryFolders(Extraction *extraction, const std::string &folderText)
{
    for (size_t end = folderText.find('\\'); end != std::string::npos; end = folderText.find('\\', end + 1)) {
        std::string part = folderText.substr(0, end);
        std::string key = LowerAscii(part);
        if (extraction->folders.count(key)) continue;
        if (extraction->files.count(key)) return "needs the folder " + Quoted(part) + ", which an earlier entry's file takes";
        std::string path = JoinPath(extraction->folder, NativeFolderText(part));
        std::string reason;
        if (!MakeFolder(path, &reason)) return "cannot be written: cannot make folder " + Quoted(path) + ": " + reason;
        extraction->folders.insert(key);
    }
    return std::string();
}

// Writes one entry that the installer would install to its place below DIR. The bytes go to a temporary file in DIR
// first and take their place only once they are complete and match their checksum, so a refused entry leaves no
// file, replaces none and makes no folder. "" or why the entry was not written.
static std::string ExtractEntryTo(Extraction *extraction, const EntryRecord *record)
{
    const char *subfolder = CategorySubfolder(record->category);
    std::string folderText = subfolder != NULL ? subfolder : "";
    std::string key = LowerAscii(folderText + record->name);
    if (extraction->folders.count(key)) return "has the name of a folder that an earlier entry needed";
    std::map<std::string, std::string>::const_iterator earlier = extraction->files.find(key);
    std::string target = earlier != extraction->files.end()
                             ? earlier->second
                             : JoinPath(extraction->folder, NativeFolderText(folderText) + record->name);
    std::string temporary;
    std::string base = JoinPath(extraction->folder, ".pxpack-extract");
    if (!UnusedName(base, &temporary) ||
        (EqualIgnoringCase(temporary.c_str(), target.c_str()) && !UnusedName(base + "-", &temporary)))
        return "cannot be written: no temporary name is free in " + Quoted(extraction->folder);
    FILE *to = fopen(temporary.c_str(), "wb");
    if (to == NULL) return "cannot be written: cannot write " + Quoted(temporary) + ": " + strerror(errno);
    // A file cut short since it was read cannot hold the entry, nor can a signed file's certificate table.
    int streamed = SpanInsideFile(record->dataOffset, record->dataSize, extraction->packageEnd)
                       ? StreamEntry(extraction->source, record, entryBuffer, sizeof entryBuffer,
                                     WritePieceToStream, to)
                       : EntryUnreadable;
    std::string problem = StreamProblem(streamed, record);
    if (fclose(to) != 0 && problem.empty()) problem = "cannot be written: " + std::string(strerror(errno));
    if (problem.empty()) problem = MakeCategoryFolders(extraction, folderText);
    if (problem.empty() && !MoveIntoPlace(temporary, target, &problem)) problem = "cannot be written: " + problem;
    if (!problem.empty()) {
        remove(temporary.c_str());
        return problem;
    }
    printf("%s%s\n", target.c_str(), earlier != extraction->files.end() ? " (replaces an earlier entry's file)" : "");
    extraction->files[key] = target;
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
    int32_t visited = header.fileCount < 0 ? 0 : header.fileCount < count ? header.fileCount : count;
    for (int32_t i = 0; i < visited; i++) {
        const EntryRecord *record = &records[i];
        std::string problem = RecordProblem(record);
        // DIR is new or empty, and the installer makes no folder that a name holds: it writes such a name only
        // where the folder already exists.
        if (problem.empty() && strpbrk(record->name, "\\/") != NULL)
            problem = "has a folder in its name, which the installer does not make";
        if (problem.empty()) problem = ExtractEntryTo(extraction, record);
        if (!problem.empty()) {
            PrintError("not extracted: " + EntryLabel(i, record) + " " + problem);
            problems++;
        }
    }
    for (int32_t i = visited; i < count; i++)
        PrintError("warning: " + EntryLabel(i, &records[i]) + " comes after fileCount; the installer does not install it");
    return problems;
}

// Writes what the installer would install from a setup file into a new or empty folder, with the same reader, name
// rules and checksum checks; one line per file written, and one per entry refused.
static int ExtractSetup(const std::string &setup, const std::string &folder)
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
    if (!LoadSetup(setup, &header, &records, &count)) return ExitFailed;
    Extraction extraction;
    extraction.folder = folder;
    extraction.source = fopen(setup.c_str(), "rb");
    std::string error;
    int problems = 1;
    if (extraction.source == NULL) {
        PrintError(ReadRefusal(PackageUnreadable, Quoted(setup)));
    } else if (kind == PathMissing && !MakeFolder(folder, &error)) {
        PrintError("cannot make folder " + Quoted(folder) + ": " + error);
    } else {
        problems = ExtractEntries(&extraction, header, records, count);
        // A folder made for nothing is taken back.
        if (kind == PathMissing && extraction.filesWritten == 0) RemoveEmptyFolder(folder);
        printf("%s: %d file%s written into %s; %d problem%s\n", setup.c_str(), extraction.filesWritten,
               extraction.filesWritten == 1 ? "" : "s", folder.c_str(), problems, problems == 1 ? "" : "s");
    }
    if (extraction.source != NULL) fclose(extraction.source);
    free(records);
    return problems == 0 ? ExitOk : ExitFailed;
}

int main(int argc, char **argv)
{
    BuildOptions options;
    std::string from;
    std::string list;
    std::string check;
    std::string extract;
    bool noChecksums = false;
    std::vector<std::string> fileArguments;
    struct ValueOption {
        const char *flag;
        std::string *value;
        int given;
    } valueOptions[] = {{"--stub", &options.stub, 0}, {"--out", &options.output, 0},
                        {"--name", &options.name, 0}, {"--version", &options.version, 0},
                        {"--from", &from, 0},         {"--list", &list, 0},
                        {"--check", &check, 0},       {"--extract", &extract, 0}};
    const int kOptionCount = (int)(sizeof valueOptions / sizeof valueOptions[0]);
    const int kNeededToBuild = 4;  // --stub, --out, --name and --version build a setup file,
    const int kFromOption = 4;     // --from may add to them,
    const int kFirstReading = 5;   // and each of the others reads one alone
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
    for (int reading = kFirstReading; reading < kOptionCount; reading++) {
        if (!valueOptions[reading].given) continue;
        std::string flag = valueOptions[reading].flag;
        for (int i = 0; i < kOptionCount; i++)
            if (i != reading && valueOptions[i].given)
                return UsageError(flag + " cannot be combined with " + valueOptions[i].flag);
        if (noChecksums) return UsageError(flag + " cannot be combined with --no-checksums");
        if (flag == "--extract") {
            if (fileArguments.size() != 1) return UsageError("--extract takes a setup file and one folder");
            return ExtractSetup(extract, fileArguments[0]);
        }
        if (!fileArguments.empty()) return UsageError(flag + " takes one file, not " + Quoted(fileArguments[0]));
        return flag == "--list" ? ListSetup(list) : CheckSetup(check);
    }
    if (argc == 1) return UsageError("nothing to do");
    options.checksums = !noChecksums;
    for (int i = 0; i < kNeededToBuild; i++)
        if (!valueOptions[i].given) return UsageError(std::string("option ") + valueOptions[i].flag + " is missing");
    bool fromGiven = valueOptions[kFromOption].given != 0;
    if (fileArguments.empty() && !fromGiven) return UsageError("no files to package");
    for (const std::string &argument : fileArguments) {
        InputFile file;
        std::string error;
        if (!ParseFileArgument(argument, &file, &error)) return UsageError(error);
        options.files.push_back(file);
    }
    // The folder's files come first, the arguments after them.
    if (fromGiven) {
        std::vector<InputFile> folderFiles;
        if (!FilesOfFolder(from, &folderFiles)) return ExitFailed;
        options.files.insert(options.files.begin(), folderFiles.begin(), folderFiles.end());
    }
    return BuildSetup(options);
}
