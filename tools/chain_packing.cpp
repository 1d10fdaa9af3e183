// Packing a run of files as LZMA chains: which files go through the x86 branch filter, whether the run is one chain
// or two halves for the installer's two decoders, and whether a chain or each file's own entry is written.
#include "chain_packing.h"

#include "entry_copy.h"
#include "entry_deflate.h"
#include "entry_lzma.h"
#include "entry_lzma_chain.h"
#include "progress_line.h"
#include "printable_text.h"

// One file of a run as read: its bytes, its CRC-32, whether a chain may take it through the filter, and for a lone
// file its own entry (the smaller of its LZMA stream and the file as it is; empty for a file of a longer run).
struct ChainFile {
    std::string bytes;
    uint32_t crc = 0;
    std::string own;
    bool x86Filtered = false;
};

// What some of the run's files are stored as: each one's bytes and kind, how many are chained and in how many chains,
// and their bytes in all.
struct ChainCoding {
    std::vector<std::string> stored;
    std::vector<EntryKind> kinds;
    size_t chained = 0;
    int chains = 0;
    int64_t total = 0;
};

// Whether the file's own entry is its LZMA stream, and what the file takes outside a chain.
static bool OwnIsStream(const ChainFile &file)
{
    return !file.own.empty() && CompressingSaves((int64_t)file.own.size(), (int64_t)file.bytes.size());
}

static int64_t OwnSize(const ChainFile &file)
{
    return OwnIsStream(file) ? (int64_t)file.own.size() : (int64_t)file.bytes.size();
}

// Reads the run's files, each checked against its listing, with its CRC-32; "" or the reason.
static std::string ReadRun(const std::vector<InputFile> &files, ChainSpan run, std::vector<ChainFile> *read)
{
    read->resize(run.count);
    for (size_t k = 0; k < run.count; k++) {
        const InputFile &file = files[run.first + k];
        ChainFile &chainFile = (*read)[k];
        ProgressFile(file.path, (int)(run.first + k) + 1, file.size);
        int result = ReadFileBytes(file.path, file.listed ? &file.identity : NULL, file.size, &chainFile.bytes,
                                   &chainFile.crc);
        if (result != CopyOk) return CopyFailure(result, "file " + Quoted(file.path));
        if (run.count == 1) {
            // A lone file's own entry, through the filter where that is smaller: the chain of it must beat that.
            chainFile.own = SmallerLzmaEntry(chainFile.bytes, &chainFile.x86Filtered);
            if (chainFile.own.empty()) return CopyFailure(CopyNoMemory, "file " + Quoted(file.path));
        } else {
            // Files that share a chain gain from it far more than chunk headers cost, so their own streams are not
            // coded: the chain is weighed against the files as they are, and the filter is tried where it rewrites
            // something.
            uint64_t conversions = 0;
            X86FilteredBytes(chainFile.bytes, &conversions);
            chainFile.x86Filtered = conversions > 0;
        }
    }
    return std::string();
}

// Codes read[first] to read[first + count - 1] as one chain, or as the files' own entries where the chain is not
// smaller; "" or the reason.
static std::string CodeChain(const std::vector<ChainFile> &read, size_t first, size_t count, const std::string &what,
                             ChainCoding *coding)
{
    int64_t ownTotal = 0;
    bool anyFiltered = false;
    for (size_t k = first; k < first + count; k++) {
        ownTotal += OwnSize(read[k]);
        anyFiltered = anyFiltered || read[k].x86Filtered;
    }
    // Within a chain the filter can cost more than it saves: where a file's earlier versions are in the dictionary,
    // their calls match as the distances they are, while the filter writes each as its target, which moved. The chain
    // is coded both ways where the filter would rewrite any of its files, and the smaller kept.
    std::vector<std::string> chained;
    int64_t chainTotal = -1;
    bool chainFiltered = false;
    for (int filtered = 0; filtered <= (anyFiltered ? 1 : 0); filtered++) {
        std::vector<std::string> parts(count);
        for (size_t k = 0; k < count; k++) {
            uint64_t conversions = 0;
            const ChainFile &file = read[first + k];
            parts[k] = filtered && file.x86Filtered ? X86FilteredBytes(file.bytes, &conversions) : file.bytes;
        }
        std::vector<std::string> trial;
        if (!LzmaChainEntries(parts, &trial)) return CopyFailure(CopyNoMemory, what);
        int64_t total = 0;
        for (const std::string &entry : trial) total += (int64_t)entry.size();
        if (chainTotal < 0 || total < chainTotal) {
            chained.swap(trial);
            chainTotal = total;
            chainFiltered = filtered != 0;
        }
    }
    bool asChain = chainTotal < ownTotal;
    coding->chained += asChain ? count : 0;
    coding->chains += asChain ? 1 : 0;
    for (size_t k = 0; k < count; k++) {
        const ChainFile &file = read[first + k];
        bool compressed = asChain || OwnIsStream(file);
        coding->stored.push_back(asChain ? chained[k] : compressed ? file.own : file.bytes);
        coding->total += (int64_t)coding->stored.back().size();
        bool filtered = compressed && file.x86Filtered && (!asChain || chainFiltered);
        coding->kinds.push_back(asChain      ? (filtered ? EntryKindLzmaChainedX86 : EntryKindLzmaChained)
                                : compressed ? (filtered ? EntryKindLzmaX86 : EntryKindLzma)
                                             : EntryKindStoredChecked);
    }
    return std::string();
}

std::string PackLzmaChain(FILE *to, const std::vector<InputFile> &files, ChainSpan run,
                          std::vector<WriterEntry> *entries, ChainPacked *packed)
{
    std::vector<ChainFile> read;
    std::string failure = ReadRun(files, run, &read);
    std::string what = "the files from " + Quoted(files[run.first].path);
    ChainCoding whole;
    if (failure.empty()) failure = CodeChain(read, 0, run.count, what, &whole);
    // Two halves are coded beside the whole where the run is large enough for the second decoder to count, and kept
    // where they cost little more.
    std::vector<int64_t> sizes;
    for (const ChainFile &file : read) sizes.push_back((int64_t)file.bytes.size());
    size_t half = failure.empty() ? HalfForDecoders(sizes, ChainSpan{0, read.size()}) : 0;
    ChainCoding halves;
    if (half > 0) {
        failure = CodeChain(read, 0, half, what, &halves);
        if (failure.empty()) failure = CodeChain(read, half, run.count - half, what, &halves);
    }
    if (!failure.empty()) return failure;
    bool halved = half > 0 && HalvesWorthTheirCost(whole.total, halves.total);
    const ChainCoding &kept = halved ? halves : whole;
    packed->chained = kept.chained;
    packed->chains = kept.chains;
    for (size_t k = 0; k < run.count; k++) {
        const std::string &bytes = kept.stored[k];
        if (fwrite(bytes.data(), 1, bytes.size(), to) != bytes.size())
            return CopyFailure(CopyWriteFailed, "file " + Quoted(files[run.first + k].path));
        WriterEntry &entry = (*entries)[run.first + k];
        entry.kind = kept.kinds[k];
        entry.checksum = read[k].crc;
        entry.size = (int64_t)bytes.size();
    }
    return std::string();
}
