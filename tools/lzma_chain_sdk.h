// The LZMA SDK encoder's calls for coding a stream in chunks (as LZMA2 frames them), which its header leaves out, and
// the bound the builder adds so that each entry of a chain ends a chunk.
#ifndef LZMA_CHAIN_SDK_H
#define LZMA_CHAIN_SDK_H

#include "../src/portable/lzma_sdk.h"

#ifdef __cplusplus
extern "C" {
#endif

// Defined in the SDK's LzmaEnc.c, declared by none of its headers.
SRes LzmaEnc_PrepareForLzma2(CLzmaEncHandle encoder, ISeqInStream *input, UInt32 keepWindowSize, ISzAlloc *alloc,
                             ISzAlloc *allocBig);
SRes LzmaEnc_CodeOneMemBlock(CLzmaEncHandle encoder, Bool reInit, Byte *dest, size_t *destLen, UInt32 desiredPackSize,
                             UInt32 *unpackSize);
void LzmaEnc_SaveState(CLzmaEncHandle encoder);
void LzmaEnc_RestoreState(CLzmaEncHandle encoder);
const Byte *LzmaEnc_GetCurBuf(CLzmaEncHandle encoder);
void LzmaEnc_Finish(CLzmaEncHandle encoder);

// The bound that keeps the encoder from coding past a chosen end of its input, while its match finder reads and
// indexes the input past it as it always does: a chain's entries are coded one at a time this way, each ending
// exactly at its end, and the dictionary finds every earlier entry as it would in one stream.
typedef struct LzmaChainBound LzmaChainBound;

// Puts the bound on an encoder prepared with LzmaEnc_PrepareForLzma2, its end at 0; NULL when there is no memory.
// Freed with alloc once the encoder is no longer used.
LzmaChainBound *LzmaEncChain_Bind(CLzmaEncHandle encoder, ISzAlloc *alloc);

// The bytes of the input, counted from its start, that the encoder may code.
void LzmaEncChain_SetEnd(LzmaChainBound *bound, UInt32 end);

#ifdef __cplusplus
}
#endif

#endif
