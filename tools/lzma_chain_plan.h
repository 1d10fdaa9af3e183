// Where a build with --compress=lzma cuts its files into LZMA chains.
#ifndef LZMA_CHAIN_PLAN_H
#define LZMA_CHAIN_PLAN_H

#include <stddef.h>
#include <stdint.h>
#include <vector>

// Files first to first + count - 1, in record order, coded as one chain.
struct ChainSpan {
    size_t first;
    size_t count;
};

// Decoded bytes from which a run of files is cut into at least two chains.
#define LZMA_CHAIN_SHARED_SIZE ((int64_t)8 << 20)

// The chains that files of these sizes fall into, in record order: every run of consecutive files that fit a chain,
// cut where a chain would outgrow LZMA_CHAIN_MAX_SIZE, and a run of LZMA_CHAIN_SHARED_SIZE bytes or more into an
// even number of chains of near equal size, so that two processors decode the package side by side. A file too
// large for any chain is in none.
std::vector<ChainSpan> PlanLzmaChains(const std::vector<int64_t> &sizes);

#endif
