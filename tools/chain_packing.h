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

// What packing a chain's files gave: how many went into the chain (0 where each file's own entry was smaller).
struct ChainPacked {
    size_t chained = 0;
};

// Packs files of span at to's position: as one chain where that takes fewer bytes than the files as they are (a
// lone file: than its own entry, its LZMA stream or the file as it is, whichever is smaller), else as those. entries
// of span get each entry's kind, stored size and CRC-32. "" or the reason.
std::string PackLzmaChain(FILE *to, const std::vector<InputFile> &files, ChainSpan span,
                          std::vector<WriterEntry> *entries, ChainPacked *packed);

#endif
