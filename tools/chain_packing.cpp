// Packing a run of files as an LZMA chain: which files go through the x86 branch filter, and
// whether the chain or each file's own entry is written.
#include "chain_packing.h"

#include "entry_copy.h"
#include "entry_deflate.h"
#include "entry_lzma.h"
#include "entry_lzma_chain.h"
#include "progress_line.h"
#include "pxpack_common.h"

// One file of a chain as read: its bytes, its CRC-32, and its own entry (the smaller of its LZMA stream and the file
// as it is) with whether that went through the filter.
struct ChainFile {
    std::string bytes;
    uint32_t crc = 0;
    std::string own;
    bool x86Filtered = false;
};

static int64_t OwnSize(const ChainFile &file)
{
    return DeflatingSaves((int64_t)file.own.size(), (int64_t)file.bytes.size()) ? (int64_t)file.own.size()
                                                                                  : (int64_t)file.bytes.size();
}

std::string PackLzmaChain(FILE *to, const std::vector<InputFile> &files, ChainSpan span,
                          std::vector<WriterEntry> *entries, ChainPacked *packed)
{
    std::vector<ChainFile> read(span.count);
    int64_t ownTotal = 0;
    for (size_t k = 0; k < span.count; k++) {
        const InputFile &file = files[span.first + k];
        ProgressFile(file.path);
        int result = ReadFileBytes(file.path, file.listed ? &file.identity : NULL, file.size, &read[k].bytes,
                                   &read[k].crc);
        if (result != CopyOk) return CopyFailure(result, "file " + Quoted(file.path));
        // A file goes through the filter in the chain where it does on its own: where its own stream is smaller so.
        read[k].own = SmallerLzmaEntry(read[k].bytes, &read[k].x86Filtered);
        if (read[k].own.empty()) return CopyFailure(CopyNoMemory, "file " + Quoted(file.path));
        ownTotal += OwnSize(read[k]);
    }
    std::vector<std::string> parts(span.count);
    for (size_t k = 0; k < span.count; k++) {
        uint64_t conversions = 0;
        parts[k] = read[k].x86Filtered ? X86FilteredBytes(read[k].bytes, &conversions) : read[k].bytes;
    }
    std::vector<std::string> chained;
    if (!LzmaChainEntries(parts, &chained))
        return CopyFailure(CopyNoMemory, "the files from " + Quoted(files[span.first].path));
    int64_t chainTotal = 0;
    for (const std::string &entry : chained) chainTotal += (int64_t)entry.size();
    bool asChain = chainTotal < ownTotal;
    packed->chained = asChain ? span.count : 0;
    for (size_t k = 0; k < span.count; k++) {
        WriterEntry &entry = (*entries)[span.first + k];
        const ChainFile &file = read[k];
        bool compressed = asChain || DeflatingSaves((int64_t)file.own.size(), (int64_t)file.bytes.size());
        const std::string &bytes = asChain ? chained[k] : compressed ? file.own : file.bytes;
        if (fwrite(bytes.data(), 1, bytes.size(), to) != bytes.size())
            return CopyFailure(CopyWriteFailed, "file " + Quoted(files[span.first + k].path));
        entry.checksummed = true;
        entry.checksum = file.crc;
        entry.lzma = compressed;
        entry.chained = asChain;
        entry.x86Filtered = compressed && file.x86Filtered;
        entry.size = (int64_t)bytes.size();
    }
    return std::string();
}
