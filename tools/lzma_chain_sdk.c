/* The LZMA SDK's encoder, compiled here with the builder's bound on how far it codes, which reaches into its match
   finder. */
#include PX_LZMA_ENCODER_SOURCE
#include "lzma_chain_sdk.h"

/* The encoder's match finder seen through the bound: it reads and indexes the input as it always does, the bytes
   past the end too, but the encoder is told of no byte past the end, so no match runs past it and the block it codes
   stops there. The match finder could be told of an end by its input ending, but its binary tree then indexes the
   last bytes with matches cut short, which drops older positions from the tree for good. */
struct LzmaChainBound {
  IMatchFinder finder;   /* the match finder's own calls */
  CMatchFinder *object;
  UInt32 end;            /* bytes of the input that the encoder may code */
};

static LzmaChainBound *BoundOf(void *object)
{
  return (LzmaChainBound *)object;
}

/* How many bytes of the input lie before the match finder's position: it starts at the size of its cyclic buffer. */
static UInt32 Coded(const LzmaChainBound *bound)
{
  return bound->object->pos - bound->object->cyclicBufferSize;
}

static UInt32 Left(const LzmaChainBound *bound)
{
  UInt32 coded = Coded(bound);
  return bound->end > coded ? bound->end - coded : 0;
}

static void BoundInit(void *object)
{
  BoundOf(object)->finder.Init(BoundOf(object)->object);
}

static Byte BoundIndexByte(void *object, Int32 index)
{
  return BoundOf(object)->finder.GetIndexByte(BoundOf(object)->object, index);
}

static UInt32 BoundAvailable(void *object)
{
  LzmaChainBound *bound = BoundOf(object);
  UInt32 available = bound->finder.GetNumAvailableBytes(bound->object);
  UInt32 left = Left(bound);
  return available < left ? available : left;
}

static const Byte *BoundCurrent(void *object)
{
  return BoundOf(object)->finder.GetPointerToCurrentPos(BoundOf(object)->object);
}

/* The matches as (length, distance) pairs by growing length: the first that reaches the end is cut to it, and the
   longer ones after it are dropped. */
static UInt32 BoundMatches(void *object, UInt32 *distances)
{
  LzmaChainBound *bound = BoundOf(object);
  UInt32 left = Left(bound);
  UInt32 count = bound->finder.GetMatches(bound->object, distances);
  UInt32 i;
  for (i = 0; i < count; i += 2)
  {
    if (distances[i] >= left)
    {
      distances[i] = left;
      count = left >= LZMA_MATCH_LEN_MIN ? i + 2 : i;
      break;
    }
  }
  return count;
}

static void BoundSkip(void *object, UInt32 count)
{
  BoundOf(object)->finder.Skip(BoundOf(object)->object, count);
}

LzmaChainBound *LzmaEncChain_Bind(CLzmaEncHandle encoder, ISzAlloc *alloc)
{
  CLzmaEnc *p = (CLzmaEnc *)encoder;
  LzmaChainBound *bound = (LzmaChainBound *)alloc->Alloc(alloc, sizeof(LzmaChainBound));
  if (bound == NULL)
    return NULL;
  bound->finder = p->matchFinder;
  bound->object = &p->matchFinderBase;
  bound->end = 0;
  p->matchFinder.Init = BoundInit;
  p->matchFinder.GetIndexByte = BoundIndexByte;
  p->matchFinder.GetNumAvailableBytes = BoundAvailable;
  p->matchFinder.GetPointerToCurrentPos = BoundCurrent;
  p->matchFinder.GetMatches = BoundMatches;
  p->matchFinder.Skip = BoundSkip;
  p->matchFinderObj = bound;
  return bound;
}

void LzmaEncChain_SetEnd(LzmaChainBound *bound, UInt32 end)
{
  bound->end = end;
}
