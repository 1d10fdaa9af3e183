// The LZMA SDK encoder's calls for coding a stream in chunks (as LZMA2 frames them), which its header leaves out, and
// one the builder adds so that the stream can go on after each entry of a chain.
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

// Once the encoder has coded everything its input gave before that input ended, lets it read on from the same input:
// the match finder keeps its dictionary and takes the next bytes as if the input had never ended. A chain's entries
// are given to the encoder one at a time this way, so that no match runs past an entry's end.
void LzmaEncChain_ReadOn(CLzmaEncHandle encoder);

#ifdef __cplusplus
}
#endif

#endif
