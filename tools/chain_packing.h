// Which runs of files a build with --compress=lzma packs as LZMA chains, and packing one run.
#ifndef CHAIN_PACKING_H
#define CHAIN_PACKING_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "build_options.h"
#include "lzma_chain_plan.h"
#include "package_writer.h"

// What packing a run of files gave: how many went into chains (0 where each file's own entry was smaller), and into
// how many chains.
struct ChainPacked {
    size_t chained = 0;
    int chains = 0;
};

// Packs the files of run at to's position: as one chain, or two halves for the installer's two decoders where they
// cost little more, where that takes fewer bytes than the files as they are (a lone file: than its own entry, its
// LZMA stream or the file as it is, whichever is smaller), else as those. entries of run get each entry's kind,
// stored size and CRC-32. "" or the reason.
std::string PackLzmaChain(FILE *to, const std::vector<InputFile> &files, ChainSpan run,
                          std::vector<WriterEntry> *entries, ChainPacked *packed);

#endif
