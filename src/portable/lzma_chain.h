// Decoding the entries of LZMA chains: a state carried from one entry to the next, so that each entry decodes with the
// dictionary the entries before it in its chain left.
#ifndef LZMA_CHAIN_H
#define LZMA_CHAIN_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include "entry_stream.h"
#include "package_format.h"

// 1 when the entry is one of an LZMA chain (CZ32 or CX32), its file filtered or not.
int EntryIsChained(const EntryRecord *record);

// 1 when the chained entry's first chunk keeps the dictionary, so that it continues the entry before it when that one
// is chained too; 0 when it empties the dictionary (its chain starts there) or cannot be read. A chain runs from an
// entry that does not continue one to the last entry after it that does.
int EntryContinuesChain(FILE *source, const EntryRecord *record);

// Where the decoding of chains stands: the decoder with its dictionary, which record it decodes next without going
// back, and whether an entry of the chain under way failed. Its memory is the chain's dictionary, a ring of the size
// its entries name (LZMA_MAX_DICTIONARY_SIZE at most), taken once the chain's bytes need more than it holds; its pages
// take memory only as the decoding writes them.
struct LzmaChain;

// A state that has decoded nothing; NULL when there is no memory for it.
LzmaChain *NewLzmaChain(void);

// A state that decodes into the caller's window of windowSize bytes in place of a ring: every entry's bytes stay
// there, one after another from its start, as the chain's first entry and those after it decode (the bytes of a
// filtered entry as the filter left them). An entry that would not fit is refused with EntryNoMemory.
LzmaChain *NewLzmaChainInto(unsigned char *window, size_t windowSize);

// Frees the state (and its ring); chain may be NULL.
void FreeLzmaChain(LzmaChain *chain);

// 1 when chain has decoded record index last (whatever came of it), so that the record after it goes on from there.
int LzmaChainDecoded(const LzmaChain *chain, int32_t index);

// Streams chained entry index of the count records through buffer to receive, as StreamEntry streams an LZMA entry
// (the CRC-32 checked, the recorded size bounding the output, receive may be NULL to check only). When chain has not
// just decoded the record before index, the chain's entries before index are decoded first, from its first one on,
// without a receiver. When the receiver refuses a piece, the rest of the entry is still decoded, without it, so that
// the chain goes on. An entry that fails for its own bytes (its stream, size, CRC-32) gives its result, and every
// later entry of its chain gives EntryChainBroken without being decoded; the next chain starts afresh.
int StreamChainedEntry(FILE *source, const EntryRecord *records, int32_t count, int32_t index, LzmaChain *chain,
                       unsigned char *buffer, size_t bufferSize, EntryPieceReceiver receive, void *context);

// Streams record index of the count records: an entry of an LZMA chain through chain (NULL: a state of its own, for
// this call alone), any other as StreamEntry does.
int StreamEntryOfRecords(FILE *source, const EntryRecord *records, int32_t count, int32_t index, LzmaChain *chain,
                         unsigned char *buffer, size_t bufferSize, EntryPieceReceiver receive, void *context);

#endif
