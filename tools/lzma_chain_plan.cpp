// Where a build with --compress=lzma cuts its files into LZMA chains: at the chain's bound, and in two halves for the
// installer's two decoders where that costs little.
#include "lzma_chain_plan.h"

#include "entry_lzma_chain.h"
#include "../src/portable/package_format.h"

static bool FitsChain(int64_t size)
{
    return size > 0 && size <= LZMA_CHAIN_MAX_SIZE;
}

std::vector<ChainSpan> PlanLzmaChains(const std::vector<int64_t> &sizes)
{
    std::vector<ChainSpan> chains;
    ChainSpan chain = {0, 0};
    int64_t current = 0;
    for (size_t i = 0; i < sizes.size(); i++) {
        bool fits = FitsChain(sizes[i]);
        if (chain.count > 0 && (!fits || current + sizes[i] > LZMA_CHAIN_MAX_SIZE)) {
            chains.push_back(chain);
            chain.count = 0;
        }
        if (!fits) continue;
        if (chain.count == 0) {
            chain.first = i;
            current = 0;
        }
        chain.count++;
        current += sizes[i];
    }
    if (chain.count > 0) chains.push_back(chain);
    return chains;
}

size_t HalfForDecoders(const std::vector<int64_t> &sizes, ChainSpan run)
{
    int64_t total = 0;
    for (size_t k = run.first; k < run.first + run.count; k++) total += sizes[k];
    if (run.count < 2 || total < LZMA_CHAIN_SHARED_SIZE) return 0;
    // The boundary nearest the middle: the first after which the first half holds at least half.
    int64_t first = 0;
    size_t half = 0;
    while (half < run.count - 1 && 2 * (first + sizes[run.first + half]) <= total) first += sizes[run.first + half++];
    // One boundary further may come nearer.
    if (half < run.count - 1 && 2 * first + 2 * sizes[run.first + half] - total < total - 2 * first)
        first += sizes[run.first + half++];
    if (half == 0) first += sizes[run.first + half++];
    if (first > LZMA_MAX_DICTIONARY_SIZE || total - first > LZMA_MAX_DICTIONARY_SIZE) return 0;
    return half;
}

bool HalvesWorthTheirCost(int64_t wholeTotal, int64_t halvesTotal)
{
    return halvesTotal * 100 <= wholeTotal * (100 + LZMA_HALVES_MOST_COST_PERCENT);
}
