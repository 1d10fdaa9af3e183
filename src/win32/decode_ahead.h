// Decoding LZMA entries and LZMA chains ahead of the install run on a second processor, into memory, for the run to
// write in order.
#ifndef DECODE_AHEAD_H
#define DECODE_AHEAD_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include "../portable/package_format.h"
#include "../portable/record_verdict.h"
#include "extract.h"

// What the jobs decoded ahead and the decoders' windows hold together at most, for a run whose LZMA entries name
// dictionaries of largestDictionary bytes at most: two of them, so that while the run streams one chain through its
// ring (no larger than the chain's dictionary) the other decoder can hold the next chain decoded. Never more than two
// of the largest dictionary an entry may name, so a package of many entries needs no more memory than two large
// chains may.
#define DECODE_AHEAD_MEMORY_FOR(largestDictionary) (2 * (size_t)(largestDictionary))
#define DECODE_AHEAD_MOST_MEMORY DECODE_AHEAD_MEMORY_FOR(LZMA_MAX_DICTIONARY_SIZE)

struct DecodeAhead;

// Starts a second decoder for the jobs of the run: each LZMA entry that the verdicts install, and each LZMA chain of
// which the run installs or passes an entry (the chain whole, from its first entry to its last, whatever the verdict of
// each), when the machine has a second processor and there are two such jobs or more; NULL when the run goes on alone
// (then every call below does nothing and says so). Entry records and the package file are read, never written,
// while it runs.
DecodeAhead *StartDecodeAhead(const RecordVerdict *verdicts, int32_t count);

// Called by the run before it writes or passes record index (in record order, for every record it installs and every
// refused one): 1 when the entry's bytes, decoded and checked against its CRC-32, wait in memory (*bytes, *size; they
// stay until EndEntry of the last record of its job that the run installs or passes), so that the run neither streams
// nor passes it; 0 when the run streams the entry from source itself, an entry of a chain through its own state of the
// chain. While another decoder finishes the entry's job, this one decodes a later job from source, or waits; either way
// it calls alive (NULL for none) now and then.
int BeginEntry(DecodeAhead *ahead, int32_t index, FILE *source, const SignOfLife *alive, const unsigned char **bytes,
               size_t *size);

// Called after the run wrote or passed record index: once it is the last record of its job that the run installs or
// passes, frees what the job held, so that later jobs may be decoded.
void EndEntry(DecodeAhead *ahead, int32_t index);

// Stops the second decoder and frees what is left; ahead may be NULL.
void StopDecodeAhead(DecodeAhead *ahead);

// This run's bound on what the jobs decoded ahead and the decoders' windows hold together:
// DECODE_AHEAD_MEMORY_FOR the largest dictionary that the prefixes of its jobs' entries name. 0 for NULL.
size_t DecodeAheadMemory(DecodeAhead *ahead);

// The most that the jobs decoded ahead and the decoders' windows held together so far, as the decoders count it (the
// run's ring for the chains it streams among them): never more than DecodeAheadMemory. 0 for NULL.
size_t DecodeAheadMostHeld(DecodeAhead *ahead);

// 1 while the second decoder takes no job until the run frees memory, having looked at all the run freed so far, or
// once it has none left to take; 0 while it decodes or has yet to look. Lets a test act at a point of the run that it
// knows (1 for NULL).
int DecodeAheadWorkerIdle(DecodeAhead *ahead);

#endif
