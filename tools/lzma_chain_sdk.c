/* The LZMA SDK's encoder, compiled here with one call of the builder's that reaches into its match finder. */
#include PX_LZMA_ENCODER_SOURCE
#include "lzma_chain_sdk.h"

/* The largest position the match finder reaches before it renumbers its positions. */
#define CHAIN_MAX_POSITION 0xFFFFFFFFu

void LzmaEncChain_ReadOn(CLzmaEncHandle encoder)
{
  CMatchFinder *finder = &((CLzmaEnc *)encoder)->matchFinderBase;
  UInt32 limit, left;
  if (!finder->streamEndWasReached || finder->result != SZ_OK)
    return;
  finder->streamEndWasReached = 0;
  if (MatchFinder_NeedMove(finder))
    MatchFinder_MoveBlock(finder);
  MatchFinder_ReadIfRequired(finder);
  /* The limits the match finder sets whenever it reads (its own MatchFinder_SetLimits is not exported): the position
     at which it next reads or wraps its cyclic buffer, and the longest match the bytes read allow. */
  if (finder->cyclicBufferPos == finder->cyclicBufferSize)
    finder->cyclicBufferPos = 0;
  limit = CHAIN_MAX_POSITION - finder->pos;
  if (finder->cyclicBufferSize - finder->cyclicBufferPos < limit)
    limit = finder->cyclicBufferSize - finder->cyclicBufferPos;
  left = finder->streamPos - finder->pos;
  if (left <= finder->keepSizeAfter)
    left = left > 0 ? 1 : 0;
  else
    left -= finder->keepSizeAfter;
  if (left < limit)
    limit = left;
  finder->lenLimit = finder->streamPos - finder->pos < finder->matchMaxLen ? finder->streamPos - finder->pos
                                                                          : finder->matchMaxLen;
  finder->posLimit = finder->pos + limit;
}
