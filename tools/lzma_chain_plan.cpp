// Where a build with --compress=lzma cuts its files into LZMA chains: at the chain's bound, and evenly for two
// processors once a run of files is large enough for its decoding to take a noticeable time.
#include "lzma_chain_plan.h"

#include "entry_lzma_chain.h"

// Chains are cut in pairs: the installer's two decoders each take whole chains.
#define CHAIN_DECODERS 2

std::vector<ChainSpan> PlanLzmaChains(const std::vector<int64_t> &sizes)
{
    std::vector<ChainSpan> chains;
    size_t i = 0;
    while (i < sizes.size()) {
        if (sizes[i] <= 0 || sizes[i] > LZMA_CHAIN_MAX_SIZE) {
            i++;
            continue;
        }
        // The run of files that fit a chain, and its bytes.
        size_t end = i;
        int64_t run = 0;
        while (end < sizes.size() && sizes[end] > 0 && sizes[end] <= LZMA_CHAIN_MAX_SIZE) run += sizes[end++];
        int64_t count = (run + LZMA_CHAIN_MAX_SIZE - 1) / LZMA_CHAIN_MAX_SIZE;
        if (run >= LZMA_CHAIN_SHARED_SIZE) count = (count + CHAIN_DECODERS - 1) / CHAIN_DECODERS * CHAIN_DECODERS;
        // Each cut at the file boundary nearest the even share, and wherever the chain would outgrow its bound.
        int64_t before = 0;  // bytes of the run in chains already closed
        int64_t current = 0;
        int64_t closed = 0;
        ChainSpan chain = {i, 0};
        for (size_t k = i; k < end; k++) {
            bool full = current + sizes[k] > LZMA_CHAIN_MAX_SIZE;
            bool pastShare = (before + current + sizes[k] / 2) * count > run * (closed + 1);
            if (chain.count > 0 && (full || pastShare)) {
                chains.push_back(chain);
                before += current;
                closed++;
                chain = {k, 0};
                current = 0;
            }
            chain.count++;
            current += sizes[k];
        }
        chains.push_back(chain);
        i = end;
    }
    return chains;
}
