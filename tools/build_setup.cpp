// Building a setup file: the stub, the package header, every file's bytes with its CRC-32, directory and trailer,
// written to a temporary file that takes the output's name only when complete.
#include "build_setup.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>
#include "code_page.h"
#include "folder_access.h"
#include "package_writer.h"
#include "pxpack_common.h"
#include "stub_check.h"
#include "../src/package/entry_stream.h"
#include "../src/package/package_format.h"
#include "../src/package/package_reader.h"

enum MeasureResult { MeasureOk, MeasureUnreadable, MeasureTooLarge };

// A long is 32 bits on Windows, so there a file of 2 GiB or more shows up as a failed seek, a negative position
// or a position that is not the end.
static int MeasureFile(const std::string &path, int64_t *size, std::string *reason)
{
    FILE *stream = OpenRegularFile(path, reason);
    if (stream == NULL) return MeasureUnreadable;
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
    std::string reason;
    FILE *from = OpenRegularFile(path, &reason);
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

// The output may only be a new name or a regular file to replace: never the stub or a file to pack, which the
// build reads, a folder, or a place inside the folder being packed, where the next build would pack it. 0 once it has
// said why.
static int CheckOutput(const BuildOptions &options)
{
    const std::string &output = options.output;
    std::string refusal;
    PathKind kind = KindOfPath(output);
    if (kind == PathFolder) refusal = "it is a folder";
    else if (kind != PathMissing && kind != PathFile) refusal = "it is not a regular file";
    else if (kind == PathFile && SameFile(output, options.stub)) refusal = "it is the stub";
    for (size_t i = 0; refusal.empty() && kind == PathFile && i < options.files.size(); i++)
        if (SameFile(output, options.files[i].path)) refusal = "it is the file of " + Quoted(options.files[i].argument);
    if (refusal.empty() && !options.from.empty() && LiesInside(output, options.from))
        refusal = "it lies inside the folder " + Quoted(options.from) + " that is packed";
    if (refusal.empty()) return 1;
    PrintError("cannot write --out " + Quoted(output) + ": " + refusal + "; nothing is written");
    return 0;
}

// The stub must be the installer as built: a Windows program with the installer's resources, unsigned and without
// a package. 0 once it has said why not.
static int CheckStub(const std::string &stub, bool *is64Bit)
{
    std::string reason;
    FILE *stream = OpenRegularFile(stub, &reason);
    if (stream == NULL) {
        PrintError("cannot read stub " + Quoted(stub) + ": " + reason);
        return 0;
    }
    std::string problem = StubProblem(stream, is64Bit);
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    if (problem.empty() && ReadPackageStream(stream, &header, &records, &count) == PackageLoaded) {
        free(records);
        problem = "it already carries a package; use the installer as built, without one";
    }
    fclose(stream);
    if (!problem.empty()) {
        PrintError("stub " + Quoted(stub) + " refused: " + problem);
        return 0;
    }
    return 1;
}

// Every install name under the installer's own rule, and no two that Windows would take for one file; 0 once it has
// named the first file refused.
static int CheckInstallNames(const std::vector<InputFile> &files, const CodePageTraits &traits)
{
    std::map<std::string, const InputFile *> claimed;
    for (const InputFile &file : files) {
        std::string problem = InstallNameProblem(file.packedName, file.category, traits);
        if (!problem.empty()) {
            PrintError("cannot pack " + Quoted(file.argument) + ": install name " + Quoted(file.installName) + " " +
                       problem);
            return 0;
        }
        std::string key = InstallPathKey(file.category, file.packedName, traits);
        std::map<std::string, const InputFile *>::const_iterator earlier = claimed.find(key);
        if (earlier != claimed.end()) {
            PrintError("cannot pack " + Quoted(file.argument) + ": it installs to the same file as " +
                       Quoted(earlier->second->argument) + " (Windows does not tell letter cases apart)");
            return 0;
        }
        claimed[key] = &file;
    }
    return 1;
}

static std::vector<WriterEntry> WriterEntries(const std::vector<InputFile> &files)
{
    std::vector<WriterEntry> entries;
    for (const InputFile &file : files) entries.push_back({file.category, file.packedName, file.size});
    return entries;
}

static std::string CopyFailure(int result, const std::string &what)
{
    switch (result) {
    case CopyCannotOpen: return "cannot open " + what + " again (did it change?)";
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

// A text of the author's in the package's code page; 0 once it has said, about what, that the code page cannot spell it.
// A text too long for any field is kept as it is, for the length checks to name.
static int SpellInCodePage(const std::string &text, unsigned codePage, const std::string &what, std::string *bytes)
{
    std::string spelled;
    if (ToCodePage(text, codePage, &spelled) || text.size() >= PATH_TEXT_SIZE) {
        *bytes = spelled.empty() ? text : spelled;
        return 1;
    }
    PrintError("cannot pack " + what + ": code page " + std::to_string(codePage) + " cannot spell " + Quoted(text) +
               " exactly (--codepage names the code page of the systems it is for)");
    return 0;
}

// Every text of the package in its code page: the package name, the version and each install name; 0 once it has
// named the first that the code page cannot spell.
static int SpellPackage(BuildOptions *options)
{
    if (!SpellInCodePage(options->name, options->codePage, "--name", &options->name) ||
        !SpellInCodePage(options->version, options->codePage, "--version", &options->version))
        return 0;
    for (InputFile &file : options->files)
        if (!SpellInCodePage(file.installName, options->codePage, Quoted(file.argument), &file.packedName)) return 0;
    return 1;
}

// Names outside ASCII are bytes of one code page: Windows shows them as packed only where its code page for
// programs that are not Unicode is that one. Said once per build.
static void WarnAboutCodePage(const BuildOptions &options)
{
    auto outsideAscii = [](const std::string &bytes) {
        for (char c : bytes)
            if ((unsigned char)c >= 0x80) return true;
        return false;
    };
    bool any = outsideAscii(options.name) || outsideAscii(options.version);
    for (const InputFile &file : options.files) any = any || outsideAscii(file.packedName);
    if (any)
        PrintError("warning: names outside ASCII install as packed only on systems whose code page for non-Unicode "
                   "programs is " + std::to_string(options.codePage) + "; elsewhere Windows shows other letters");
}

int BuildSetup(const BuildOptions &authored, const CodePageTraits &traits)
{
    std::string error;
    PackagePlan plan;
    BuildOptions options = authored;
    // Names, version, install names and the output are checked before any file is touched.
    if (options.name.empty()) {
        PrintError("--name is empty; the installer shows the package name in its dialog");
        return ExitFailed;
    }
    if (!SpellPackage(&options)) return ExitFailed;
    if (!CheckOutput(options)) return ExitFailed;
    if (!CheckInstallNames(options.files, traits)) return ExitFailed;
    if (!PlanPackage(0, options.name, options.version, WriterEntries(options.files), &plan, &error)) {
        PrintError(error);
        return ExitFailed;
    }

    bool is64Bit = false;
    if (!CheckStub(options.stub, &is64Bit)) return ExitFailed;
    WarnAboutCodePage(options);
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
    std::string temporary;
    std::string reason;
    FILE *to = CreateTemporaryFile(options.output + ".pxpack-tmp", &temporary, &reason);
    if (to == NULL) {
        PrintError("cannot write " + Quoted(options.output) + ": " + reason);
        return ExitFailed;
    }
    error = WriteSetup(to, measured, stubSize, plan);
    if (fflush(to) != 0 && error.empty()) error = "cannot write " + Quoted(temporary) + ": " + strerror(errno);
    if (fclose(to) != 0 && error.empty()) error = "cannot write " + Quoted(temporary) + ": " + strerror(errno);
    if (error.empty() && !ReplaceWith(temporary, options.output, &reason))
        error = "cannot write " + Quoted(options.output) + ": " + reason;
    if (!error.empty()) {
        remove(temporary.c_str());
        PrintError(error);
        return ExitFailed;
    }
    printf("%s: %d files, %lld bytes\n", options.output.c_str(), (int)measured.files.size(),
           (long long)plan.totalSize);
    // The tests pack the 64-bit build of the installer; an author ships the 32-bit one.
    if (is64Bit)
        printf("note: stub %s is a 64-bit program; the setup file runs only on 64-bit Windows\n",
               Quoted(options.stub).c_str());
    return ExitOk;
}
