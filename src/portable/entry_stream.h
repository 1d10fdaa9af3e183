// Streams one entry's bytes out of the package in pieces, inflating a deflated one and decoding an LZMA one, and
// checks its CRC-32; portable, so it is fuzzed natively.
#ifndef ENTRY_STREAM_H
#define ENTRY_STREAM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include "entry_crc32.h"
#include "entry_kinds.h"
#include "package_format.h"
#include "x86_filter.h"

enum EntryStreamResult {
    EntryStreamed = 1,       // every byte was read and handed on, and a carried checksum matched
    EntryUnreadable,         // the seek failed or the file ended inside the entry
    EntryNotTakenOn,         // the receiver could not take a piece
    EntryChecksumMismatch,   // every byte arrived, but not the bytes that the package vouched for
    EntryNothingToStream,    // dataSize is zero or below, or there is no buffer (or, for a compressed entry, one byte;
                             // for a filtered one, fewer than SMALLEST_FILTERED_BUFFER)
    EntryStreamDamaged,      // a compressed entry's stream is not deflate or LZMA, ends early, or has data after
                             // its end (an LZMA stream that reaches back beyond its dictionary among them)
    EntryWrongSize,          // a compressed entry gives more or fewer bytes than it records, or records a size
                             // outside 1 to MAX_ENTRY_SIZE
    EntryNoMemory,           // the inflater's or the LZMA decoder's state cannot be allocated
    EntryPropertiesRefused,  // an LZMA entry names a dictionary or literal settings that the installer does not
                             // decode (see LZMA_MAX_DICTIONARY_SIZE)
    EntryChainBroken         // an entry of an LZMA chain that cannot be decoded: an earlier file of its chain is
                             // damaged
};

// The size that a compressed entry records for the file it gives, read from source; 1 when it could be read and
// lies in 1 to MAX_ENTRY_SIZE (and the entry holds a stream after its prefix), else 0 (*size untouched). Leaves the
// stream after the prefix.
int ReadCompressedSize(FILE *source, const EntryRecord *record, int32_t *size);

// EntryStreamed when the properties byte and the dictionary size of an LZMA prefix (LZMA_PREFIX_SIZE bytes) lie
// within what the installer decodes, else EntryPropertiesRefused.
int CheckLzmaProperties(const unsigned char *prefix);

// A filtered LZMA entry needs room for a whole instruction of output beside a stored byte: the last bytes of a piece
// wait there for the next, as they may start a call or jump that the filter must see whole.
#define SMALLEST_FILTERED_BUFFER (1 + X86_INSTRUCTION_SIZE)

// Receives each piece in file order; returns 1 to go on, 0 when the piece could not be taken.
typedef int (*EntryPieceReceiver)(void *context, const unsigned char *piece, size_t size);

// Reads the entry's dataSize bytes from dataOffset of source through buffer, at most bufferSize bytes at a time,
// and hands every piece to receive (which may be NULL, to check only). A deflated entry is inflated on the way:
// an eighth of the buffer takes the stored bytes, the rest the inflated ones, so memory does not grow with the
// entry, and no more than the recorded size is ever handed on. An LZMA entry is decoded the same way, its stored
// bytes through the same eighth, its output handed on from the decoder's dictionary (allocated for the entry, no
// larger than its recorded size) in pieces no larger than the rest of the buffer; a filtered one's output is copied
// into the rest of the buffer and the filter undone there, the dictionary left as the decoder reads it back. When the
// entry carries a checksum the CRC is computed on the way and compared after the last piece, so a mismatch is
// reported only once every piece has gone to the receiver: the receiver must be able to take back what it was given.
int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context);

// Decodes an LZMA entry whole into output, which serves as the decoder's dictionary, so that holding the file costs
// no memory beyond its own bytes: outputSize must be at least the recorded size and one byte (else
// EntryNothingToStream). Reads and checks as StreamEntry does, through buffer; on EntryStreamed the first recorded
// size bytes of output are the file, checked against its CRC-32.
int DecodeLzmaEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                    unsigned char *output, size_t outputSize);

#endif
