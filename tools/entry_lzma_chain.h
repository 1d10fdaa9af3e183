// Encoding a run of files as one LZMA chain: one stream whose dictionary carries over from each entry to the next,
// cut into LZMA2's chunks so that each entry's bytes are whole chunks of their own.
#ifndef ENTRY_LZMA_CHAIN_H
#define ENTRY_LZMA_CHAIN_H

#include <stdint.h>
#include <string>
#include <vector>

// The decoded bytes a chain holds at most. The builder holds a chain's files and their coding in memory; the
// installer's dictionary is a ring of at most LZMA_MAX_DICTIONARY_SIZE however long the chain, so a chain may reach
// back that far and no further.
#define LZMA_CHAIN_MAX_SIZE ((int64_t)1 << 26)

// The dictionary a chain of total decoded bytes names: the total rounded up to the step the format takes, at least
// the smallest dictionary, so that a small chain costs the installer little memory, and at most the installer's
// bound.
uint32_t LzmaChainDictionarySize(int64_t total);

// The file's bytes through the x86 branch filter, started afresh (*conversions counts what it rewrote).
std::string X86FilteredBytes(const std::string &bytes, uint64_t *conversions);

// Encodes parts, each entry's decoded bytes (filtered where its entry is), as one chain: stored gets each entry's
// bytes, the LZMA prefix (its decoded size, the chain's properties and dictionary size) and its chunks. 0 when a part
// is empty, the parts hold more than LZMA_CHAIN_MAX_SIZE bytes, or the encoder fails (memory).
int LzmaChainEntries(const std::vector<std::string> &parts, std::vector<std::string> *stored);

#endif
