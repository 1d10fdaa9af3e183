// Building a setup file: the stub, the package header, every file's bytes (compressed, with --compress) with its CRC-32,
// directory and trailer, written to a temporary file that takes the output's name only when complete and checked.
#include "build_setup.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "chain_packing.h"
#include "code_page.h"
#include "entry_copy.h"
#include "folder_access.h"
#include "interrupted_build.h"
#include "progress_line.h"
#include "package_writer.h"
#include "messages.h"
#include "printable_text.h"
#include "pxpack_common.h"
#include "setup_reading.h"
#include "stub_check.h"
#include "../src/portable/entry_stream.h"
#include "../src/portable/lzma_chain.h"
#include "../src/portable/package_format.h"
#include "../src/portable/package_reader.h"

enum MeasureResult { MeasureOk, MeasureUnreadable, MeasureTooLarge };

// A long is 32 bits on Windows, so there a file of 2 GiB or more shows up as a failed seek, a negative position
// or a position that is not the end.
static int MeasureFile(const std::string &path, const FileIdentity *listed, int64_t *size, std::string *reason)
{
    bool replaced = false;
    FILE *stream = listed != NULL ? OpenListedFile(path, *listed, &replaced, reason) : OpenRegularFile(path, reason);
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

static int WriteBytes(FILE *to, const std::string &bytes)
{
    return fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size();
}


// Measures one input file, reporting why it cannot be packed; what names it in messages ("stub 'x'").
static int MeasureInput(const std::string &path, const FileIdentity *listed, const std::string &what,
                        const char *emptyReason, int64_t *size)
{
    std::string reason;
    int result = MeasureFile(path, listed, size, &reason);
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
// a package, and for a compressed build one that decompresses what the build stores. 0 once it has said why not.
static int CheckStub(const std::string &stub, Compression compress, bool *is64Bit)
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
    // An earlier installer takes a deflated entry for an unchecked one and would install the stream itself.
    if (problem.empty() && compress == CompressDeflate && !StubHoldsMark(stream, EntryKindRowOf(EntryKindDeflated)->readersMark))
        problem = "it is an earlier installer, which cannot inflate what --compress stores; use the installer that "
                  "came with this pxpack, or leave out --compress";
    if (problem.empty() && compress == CompressLzma && !StubHoldsMark(stream, EntryKindRowOf(EntryKindLzma)->readersMark))
        problem = "it is an earlier installer, which cannot decode what --compress=lzma stores; use the installer that "
                  "came with this pxpack, or leave out --compress=lzma";
    fclose(stream);
    if (!problem.empty()) {
        PrintError("stub " + Quoted(stub) + " refused: " + problem);
        return 0;
    }
    return 1;
}

// A build that makes LZMA chains needs an installer that decodes them: an earlier one would take each chained entry
// for an unchecked one and install its chunks as the file. Whether there are chains is known once the files are
// measured. 0 once it has said why not.
static int CheckStubReadsChains(const BuildOptions &measured)
{
    if (measured.compress != CompressLzma || !measured.chains) return 1;
    std::vector<int64_t> sizes;
    for (const InputFile &file : measured.files) sizes.push_back(file.size);
    if (PlanLzmaChains(sizes).empty()) return 1;
    std::string reason;
    FILE *stream = OpenRegularFile(measured.stub, &reason);
    if (stream == NULL) {
        PrintError("cannot read stub " + Quoted(measured.stub) + ": " + reason);
        return 0;
    }
    int reads = StubHoldsMark(stream, EntryKindRowOf(EntryKindLzmaChained)->readersMark);
    fclose(stream);
    if (!reads)
        PrintError("stub " + Quoted(measured.stub) + " refused: it is an earlier installer, which cannot decode the "
                   "LZMA chains that --compress=lzma stores; use the installer that came with this pxpack, or add "
                   "--no-chains");
    return reads;
}

// Every install name under the installer's own verdict: each file as a record of the package it makes, so that no
// name is packed that the installer would refuse, and no two that Windows would take for one file. 0 once it has
// named the first file refused.
static int CheckInstallNames(const std::vector<InputFile> &files, const CodePageTraits &traits)
{
    std::vector<EntryRecord> records(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        const InputFile &file = files[i];
        std::string problem = InstallNameProblem(file.packedName, file.category, traits);
        if (!problem.empty()) {
            PrintError("cannot pack " + Quoted(file.argument) + ": install name " + Quoted(file.installName) + " " +
                       problem);
            return 0;
        }
        EntryRecord *record = &records[i];
        memset(record, 0, sizeof *record);
        record->category = file.category;
        record->dataSize = 1;  // every file has bytes: an empty one is refused once measured
        record->nameLength = (int32_t)file.packedName.size();
        memcpy(record->name, file.packedName.c_str(), file.packedName.size() + 1);
    }
    int32_t count = (int32_t)records.size();
    std::vector<RecordVerdict> verdicts = JudgeSetup(count, records.data(), count, traits);
    if (verdicts.size() != records.size()) {
        PrintError("not enough memory to compare the install names");
        return 0;
    }
    for (size_t i = 0; i < files.size(); i++) {
        if (verdicts[i].fate != RecordRefused) continue;
        const InputFile &earlier = files[(size_t)verdicts[i].sameFileAs];
        PrintError("cannot pack " + Quoted(files[i].argument) + ": it installs to the same file as " +
                   Quoted(earlier.argument) + " (" + OneFileReason(files[i].installName, earlier.installName) + ")");
        return 0;
    }
    return 1;
}

static std::vector<WriterEntry> WriterEntries(const std::vector<InputFile> &files)
{
    std::vector<WriterEntry> entries;
    for (const InputFile &file : files) entries.push_back({file.category, file.packedName, file.size});
    return entries;
}

// Packs one file at the setup file's current position: compressed when options ask for it and that makes it smaller,
// else as it is (over whatever the deflater wrote); entry gets the stored size, the tag and the CRC-32 of the bytes
// as they were read, so the checksum vouches for what the setup file holds. "" or the reason.
static std::string PackFile(FILE *to, const BuildOptions &options, const InputFile &file, WriterEntry *entry)
{
    entry->kind = options.checksums ? EntryKindStoredChecked : EntryKindStored;
    entry->size = file.size;
    const FileIdentity *listed = file.listed ? &file.identity : NULL;
    int copied = CopyNotSmaller;
    long start = ftell(to);
    if (options.compress != CompressNone) {
        int64_t stored = 0;
        bool x86Filtered = false;
        copied = options.compress == CompressLzma
                     ? LzmaFileBytes(file.path, listed, file.size, to, &entry->checksum, &stored, &x86Filtered)
                     : DeflateFileBytes(file.path, listed, file.size, to, &entry->checksum, &stored);
        if (copied == CopyOk) {
            entry->kind = options.compress == CompressDeflate ? EntryKindDeflated
                          : x86Filtered                      ? EntryKindLzmaX86
                                                             : EntryKindLzma;
            entry->size = stored;
        }
    }
    if (copied == CopyNotSmaller) {
        entry->checksum = 0;
        ProgressPass();
        copied = start < 0 || fseek(to, start, SEEK_SET) != 0
                     ? CopyWriteFailed
                     : CopyFileBytes(file.path, listed, file.size, to, options.checksums ? &entry->checksum : NULL);
    }
    return copied == CopyOk ? std::string() : CopyFailure(copied, "file " + Quoted(file.path));
}

// What a build that compresses made of the files: how many it compressed (how many of those through the x86 branch
// filter), and their bytes before and as stored.
struct Savings {
    int compressed = 0;
    int x86Filtered = 0;
    int chained = 0;
    int chains = 0;
    int64_t original = 0;
    int64_t stored = 0;
};

// A build that compresses learns the stored sizes only as it writes the entries, after the header: its fill goes
// after them.
static FillPlace FillPlaceOf(const BuildOptions &options)
{
    return options.compress != CompressNone ? FillAfterEntries : FillBeforeHeader;
}

// Writes stub, header, the files' bytes, directory and trailer into the open temporary; "" or the reason. plan was
// made from the files' sizes; it is remade from the entries as written, which adds their checksums and, where the
// build compresses, their stored sizes.
static std::string WriteSetup(FILE *to, const BuildOptions &options, int64_t stubSize, PackagePlan *plan,
                              Savings *savings)
{
    ProgressFile(options.stub, 0, stubSize);
    int copied = CopyFileBytes(options.stub, NULL, stubSize, to, NULL);
    if (copied != CopyOk) return CopyFailure(copied, "stub " + Quoted(options.stub));
    if (!WriteBytes(to, std::string((size_t)plan->headerOffset - (size_t)stubSize, '\0')) ||
        !WriteBytes(to, plan->header))
        return "cannot write the package header";
    std::vector<WriterEntry> entries = WriterEntries(options.files);
    // Where the entries' bytes end so far, with the directory and trailer that must follow them.
    int64_t end = (int64_t)plan->headerOffset + HEADER_SIZE + TRAILER_SIZE;
    for (const WriterEntry &entry : entries) end += DIRECTORY_ENTRY_FIXED_SIZE + (int64_t)entry.name.size();
    // Where each chain starts, its span; files in no chain are packed one by one.
    std::vector<ChainSpan> chainAt(options.files.size(), ChainSpan{0, 0});
    if (options.compress == CompressLzma && options.chains) {
        std::vector<int64_t> sizes;
        for (const InputFile &file : options.files) sizes.push_back(file.size);
        for (const ChainSpan &chain : PlanLzmaChains(sizes)) chainAt[chain.first] = chain;
    }
    for (size_t i = 0; i < options.files.size();) {
        size_t next = i + 1;
        std::string failure;
        if (chainAt[i].count > 0) {
            ChainPacked packed;
            failure = PackLzmaChain(to, options.files, chainAt[i], &entries, &packed);
            next = i + chainAt[i].count;
            savings->chained += (int)packed.chained;
            savings->chains += packed.chains;
        } else {
            ProgressFile(options.files[i].path, (int)i + 1, options.files[i].size);
            failure = PackFile(to, options, options.files[i], &entries[i]);
        }
        if (!failure.empty()) return failure;
        for (; i < next; i++) {
            // A build that compresses learns the stored sizes only now: the bound is met or missed here.
            end += entries[i].size;
            if (end > MAX_SETUP_SIZE) return kSetupTooLarge;
            const EntryKindRow *kind = EntryKindRowOf(entries[i].kind);
            savings->compressed += kind->coding != EntryCodingStored ? 1 : 0;
            savings->x86Filtered += kind->x86Filtered ? 1 : 0;
            savings->original += options.files[i].size;
            savings->stored += entries[i].size;
        }
    }
    std::string error;
    if (!PlanPackage(stubSize, options.name, options.version, entries, plan, &error, true, SIGNING_ALIGNMENT,
                     FillPlaceOf(options), options.codePage))
        return error;
    int64_t entriesEnd = (int64_t)plan->dataOffsets.back() + entries.back().size;
    if (!WriteBytes(to, std::string((size_t)(plan->directoryOffset - entriesEnd), '\0')) ||
        !WriteBytes(to, plan->directory) || !WriteBytes(to, plan->trailer))
        return "cannot write the package directory";
    return std::string();
}

// Reads the written setup file back with the installer's reader and decompresses every compressed entry, so that a
// fault of the encoder or the disk never reaches a user, names read in codePage; "" or the reason.
static std::string VerifyCompressedEntries(const std::string &path, unsigned codePage)
{
    PackageHeader header;
    EntryRecord *records = NULL;
    int32_t count = 0;
    FILE *stream = NULL;
    std::string problem;
    if (OpenSetup(path, Quoted(path), &stream, &header, &records, &count, &problem) != PackageLoaded)
        return "the setup file does not read back: " + problem;
    std::vector<unsigned char> buffer(ENTRY_BUFFER_SIZE);
    LzmaChain *chain = NewLzmaChain();
    for (int32_t i = 0; i < count && problem.empty(); i++) {
        if (EntryKindOf(&records[i])->coding == EntryCodingStored) continue;
        int streamed = StreamEntryOfRecords(stream, records, count, i, chain, buffer.data(), buffer.size(), NULL, NULL);
        if (streamed != EntryStreamed)
            problem = "the setup file does not give back " + EntryLabel(i, &records[i], codePage) + ": it " +
                      StreamProblem(streamed, &records[i]);
    }
    FreeLzmaChain(chain);
    fclose(stream);
    free(records);
    return problem;
}

// A text of the author's in the package's code page (SpellAuthorsText); 0 once it has said, about what, which character
// the code page cannot spell. A text too long for any field is kept as it is, for the length checks to name.
static int SpellInCodePage(const std::string &text, unsigned codePage, const std::string &what, std::string *bytes)
{
    std::string refusal;
    if (SpellAuthorsText(text, codePage, bytes, &refusal)) return 1;
    if (text.size() >= PATH_TEXT_SIZE) {
        *bytes = text;
        return 1;
    }
    PrintError("cannot pack " + what + ": " + refusal);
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
// programs that are not Unicode is that one. A note once per build, where the code page was taken by default.
static void NoteCodePage(const BuildOptions &options)
{
    auto outsideAscii = [](const std::string &bytes) {
        for (char c : bytes)
            if ((unsigned char)c >= 0x80) return true;
        return false;
    };
    bool any = outsideAscii(options.name) || outsideAscii(options.version);
    for (const InputFile &file : options.files) any = any || outsideAscii(file.packedName);
    if (any && !options.codePageGiven)
        PrintNote("names outside ASCII install as packed only on systems whose code page for non-Unicode programs is " +
                  std::to_string(options.codePage) + "; elsewhere Windows shows other letters (--codepage names "
                  "another)");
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
    // Every package records its code page, one of ASCII names too: the installer needs it only for names that are not.
    if (!PlanPackage(0, options.name, options.version, WriterEntries(options.files), &plan, &error, true, 1,
                     FillBeforeHeader, options.codePage)) {
        PrintError(error);
        return ExitFailed;
    }

    bool is64Bit = false;
    if (!CheckStub(options.stub, options.compress, &is64Bit)) return ExitFailed;
    NoteCodePage(options);
    BuildOptions measured = options;
    int64_t stubSize = 0;
    if (!MeasureInput(options.stub, NULL, "stub " + Quoted(options.stub), "it must be the installer program", &stubSize))
        return ExitFailed;
    for (InputFile &file : measured.files) {
        std::string what = "file " + Quoted(file.path);
        if (file.argument != file.path) what += " of " + Quoted(file.argument);
        if (!MeasureInput(file.path, file.listed ? &file.identity : NULL, what,
                          "the installer would count it as not installed", &file.size))
            return ExitFailed;
    }
    if (!CheckStubReadsChains(measured)) return ExitFailed;
    // Ending on the signing boundary lets code signing append its certificate table without padding. A build that
    // compresses does not know its stored sizes yet, only that none is larger than its file: its bound is checked as
    // it writes.
    std::vector<WriterEntry> planned = WriterEntries(measured.files);
    if (measured.compress)
        for (WriterEntry &entry : planned) entry.size = 0;
    if (!PlanPackage(stubSize, measured.name, measured.version, planned, &plan, &error, true, SIGNING_ALIGNMENT,
                     FillPlaceOf(measured), measured.codePage)) {
        PrintError(error);
        return ExitFailed;
    }
    std::string temporary;
    std::string reason;
    // A build killed outright left its temporary: this build of the same output takes it away.
    RemoveLeftTemporaries(options.output);
    FILE *to = CreateTemporaryFile(NULL, TemporaryBase(options.output), &temporary, &reason);
    if (to == NULL) {
        PrintError("cannot write " + Quoted(options.output) + ": " + reason);
        return ExitFailed;
    }
    RemoveTemporaryOnStop(temporary, to);
    Savings savings;
    int64_t total = stubSize;
    for (const InputFile &file : measured.files) total += file.size;
    ProgressStart(total, (int)measured.files.size());
    error = WriteSetup(to, measured, stubSize, &plan, &savings);
    ProgressEnd();
    if (fflush(to) != 0 && error.empty()) error = "cannot write " + Quoted(temporary) + ": " + strerror(errno);
    if (fclose(to) != 0 && error.empty()) error = "cannot write " + Quoted(temporary) + ": " + strerror(errno);
    if (error.empty() && measured.compress != CompressNone) error = VerifyCompressedEntries(temporary, options.codePage);
    if (error.empty() && !ReplaceWith(temporary, options.output, &reason))
        error = "cannot write " + Quoted(options.output) + ": " + reason;
    if (!error.empty()) remove(temporary.c_str());
    ForgetTemporary();
    if (!error.empty()) {
        PrintError(error);
        return ExitFailed;
    }
    printf("%s: %d files, %lld bytes\n", PrintableUtf8(options.output).c_str(), (int)measured.files.size(),
           (long long)plan.totalSize);
    if (measured.compress != CompressNone) {
        std::string filtered = savings.x86Filtered > 0 ? " (" + std::to_string(savings.x86Filtered) +
                                                             " through the x86 branch filter)"
                                                       : std::string();
        if (savings.chained > 0)
            filtered += ", " + std::to_string(savings.chained) + " of them in " + std::to_string(savings.chains) +
                        (savings.chains == 1 ? " chain" : " chains");
        printf("compressed: %d of %d files %s%s; the files' %lld bytes take %lld (%.1f%%)\n", savings.compressed,
               (int)measured.files.size(), measured.compress == CompressLzma ? "LZMA encoded" : "deflated",
               filtered.c_str(), (long long)savings.original, (long long)savings.stored,
               100.0 * (double)savings.stored / (double)savings.original);
    }
    // The tests pack the 64-bit build of the installer; an author ships the 32-bit one.
    if (is64Bit)
        PrintNote("stub " + Quoted(options.stub) + " is a 64-bit program; the setup file runs only on 64-bit Windows");
    return ExitOk;
}
