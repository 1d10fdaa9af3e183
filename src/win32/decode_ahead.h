// Decoding LZMA entries ahead of the install run on a second processor, into memory, for the run to write in order.
#ifndef DECODE_AHEAD_H
#define DECODE_AHEAD_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include "../portable/package_format.h"
#include "../portable/record_verdict.h"
#include "extract.h"

// What the entries decoded ahead and the decoders' windows hold together at most: the largest dictionary that a
// single entry may name, so that a package of many entries needs no more memory than one large entry may.
#define DECODE_AHEAD_MEMORY LZMA_MAX_DICTIONARY_SIZE

struct DecodeAhead;

// Starts a second decoder for the LZMA entries among those that the verdicts install, when the machine has a second
// processor and there are two such entries or more; NULL when the run goes on alone (then every call below does
// nothing and says so). Entry records and the package file are read, never written, while it runs.
DecodeAhead *StartDecodeAhead(const RecordVerdict *verdicts, int32_t count);

// Called by the run before it writes record index (in record order, for every record it installs): 1 when the
// entry's bytes, decoded and checked against its CRC-32, wait in memory (*bytes, *size; they stay until EndEntry);
// 0 when the run streams the entry from source itself. While another decoder finishes the entry, this one decodes
// a later entry from source, or waits; either way it calls alive (NULL for none) now and then.
int BeginEntry(DecodeAhead *ahead, int32_t index, FILE *source, const SignOfLife *alive, const unsigned char **bytes,
               size_t *size);

// Called after the run wrote record index: frees what the entry held, so that later entries may be decoded.
void EndEntry(DecodeAhead *ahead, int32_t index);

// Stops the second decoder and frees what is left; ahead may be NULL.
void StopDecodeAhead(DecodeAhead *ahead);

// The most that the entries decoded ahead and the decoders' windows held together so far, as the decoders count it:
// never more than DECODE_AHEAD_MEMORY. 0 for NULL.
size_t DecodeAheadMostHeld(DecodeAhead *ahead);

// 1 while the second decoder takes no entry until the run frees memory, or once it has none left to take; 0 while
// it decodes. Lets a test act at a point of the run that it knows (1 for NULL).
int DecodeAheadWorkerIdle(DecodeAhead *ahead);

#endif
