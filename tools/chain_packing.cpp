// Packing a run of files as an LZMA chain: which files go through the x86 branch filter, and whether the chain or
// each file's own entry is written.
#include "chain_packing.h"

#include "entry_copy.h"
#include "entry_deflate.h"
#include "entry_lzma.h"
#include "entry_lzma_chain.h"
#include "progress_line.h"
#include "printable_text.h"

// One file of a chain as read: its bytes, its CRC-32, whether the chain may take it through the filter, and for a
// lone file its own entry (the smaller of its LZMA stream and the file as it is; empty for a file of a longer chain).
struct ChainFile {
    std::string bytes;
    uint32_t crc = 0;
    std::string own;
    bool x86Filtered = false;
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

std::string PackLzmaChain(FILE *to, const std::vector<InputFile> &files, ChainSpan span,
                          std::vector<WriterEntry> *entries, ChainPacked *packed)
{
    std::vector<ChainFile> read(span.count);
    int64_t ownTotal = 0;
    bool anyFiltered = false;
    for (size_t k = 0; k < span.count; k++) {
        const InputFile &file = files[span.first + k];
        ProgressFile(file.path, (int)(span.first + k) + 1, file.size);
        int result = ReadFileBytes(file.path, file.listed ? &file.identity : NULL, file.size, &read[k].bytes,
                                   &read[k].crc);
        if (result != CopyOk) return CopyFailure(result, "file " + Quoted(file.path));
        if (span.count == 1) {
            // A lone file's own entry, through the filter where that is smaller: the chain of it must beat that.
            read[k].own = SmallerLzmaEntry(read[k].bytes, &read[k].x86Filtered);
            if (read[k].own.empty()) return CopyFailure(CopyNoMemory, "file " + Quoted(file.path));
        } else {
            // Files that share a chain gain from it far more than chunk headers cost, so their own streams are not
            // coded: the chain is weighed against the files as they are, and the filter is tried where it rewrites
            // something.
            uint64_t conversions = 0;
            X86FilteredBytes(read[k].bytes, &conversions);
            read[k].x86Filtered = conversions > 0;
        }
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
        std::vector<std::string> parts(span.count);
        for (size_t k = 0; k < span.count; k++) {
            uint64_t conversions = 0;
            parts[k] = filtered && read[k].x86Filtered ? X86FilteredBytes(read[k].bytes, &conversions) : read[k].bytes;
        }
        std::vector<std::string> trial;
        if (!LzmaChainEntries(parts, &trial))
            return CopyFailure(CopyNoMemory, "the files from " + Quoted(files[span.first].path));
        int64_t total = 0;
        for (const std::string &entry : trial) total += (int64_t)entry.size();
        if (chainTotal < 0 || total < chainTotal) {
            chained.swap(trial);
            chainTotal = total;
            chainFiltered = filtered != 0;
        }
    }
    bool asChain = chainTotal < ownTotal;
    packed->chained = asChain ? span.count : 0;
    for (size_t k = 0; k < span.count; k++) {
        WriterEntry &entry = (*entries)[span.first + k];
        const ChainFile &file = read[k];
        bool compressed = asChain || OwnIsStream(file);
        const std::string &bytes = asChain ? chained[k] : compressed ? file.own : file.bytes;
        if (fwrite(bytes.data(), 1, bytes.size(), to) != bytes.size())
            return CopyFailure(CopyWriteFailed, "file " + Quoted(files[span.first + k].path));
        bool filtered = compressed && file.x86Filtered && (!asChain || chainFiltered);
        entry.kind = asChain    ? (filtered ? EntryKindLzmaChainedX86 : EntryKindLzmaChained)
                     : compressed ? (filtered ? EntryKindLzmaX86 : EntryKindLzma)
                                  : EntryKindStoredChecked;
        entry.checksum = file.crc;
        entry.size = (int64_t)bytes.size();
    }
    return std::string();
}
