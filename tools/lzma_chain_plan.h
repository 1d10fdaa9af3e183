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

// The runs of consecutive files that fit a chain, in record order, each cut where it would outgrow
// LZMA_CHAIN_MAX_SIZE. A file too large for any chain is in none.
std::vector<ChainSpan> PlanLzmaChains(const std::vector<int64_t> &sizes);

// Decoded bytes from which a run is also tried as two chains, one for each of the installer's two decoders: below
// it, decoding takes a fraction of a second, and what the halves lose costs more than the time they save.
#define LZMA_CHAIN_SHARED_SIZE ((int64_t)8 << 20)

// How many of run's files go in the first of two halves for the installer's two decoders (the file boundary nearest
// its middle), or 0 where it is not halved: a run under LZMA_CHAIN_SHARED_SIZE or of one file, or a half larger than
// the installer's second decoder takes into memory (LZMA_MAX_DICTIONARY_SIZE), which would leave it to one decoder.
size_t HalfForDecoders(const std::vector<int64_t> &sizes, ChainSpan run);

// The most that two halves may take beyond the run as one chain for the build to keep them, in hundredths: a
// package downloaded once and installed faster by half its decoding against a larger download.
#define LZMA_HALVES_MOST_COST_PERCENT 2

// Whether two halves of halvesTotal stored bytes are kept in place of one chain of wholeTotal.
bool HalvesWorthTheirCost(int64_t wholeTotal, int64_t halvesTotal);

#endif
