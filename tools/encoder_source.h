// A file as the LZMA encoder reads it: one pass from its start, through the x86 branch filter or not.
#ifndef ENCODER_SOURCE_H
#define ENCODER_SOURCE_H

#include <stdint.h>
#include <stdio.h>
#include "../src/portable/lzma_sdk.h"
#include "../src/portable/x86_filter.h"

// The encoder's match finder asks for as little as one byte at the end of its block, fewer than a filtered read
// can give at once (the filter holds back up to an instruction's operand): such reads are served from filtered
// bytes made ahead, a few at a time, so that what the source holds never grows with the file.
#define ENCODER_LOOK_AHEAD_SIZE (2 * X86_INSTRUCTION_SIZE)

// Told where the pass stands in the file after each read, for progress.
typedef void (*EncoderSourceReached)(void *context, int64_t position);

// The file's pieces counted down and added to the CRC-32; a file that ends early stops the encoder with
// SZ_ERROR_READ and sets shortRead.
struct EncoderSource {
    ISeqInStream stream; // first, so that the encoder's pointer to it is one to the whole
    FILE *from;
    int64_t left;
    uint32_t crc;
    int shortRead;
    X86Filter *filter;   // NULL: the file's own bytes
    unsigned char held[X86_FILTER_HELD_BACK]; // filtered bytes that wait for the ones after them
    size_t heldCount;
    unsigned char ahead[ENCODER_LOOK_AHEAD_SIZE]; // filtered bytes made for a short read and not yet given
    size_t aheadAt;
    size_t aheadCount;
    EncoderSourceReached reached;
    void *context;
};

// Sets source up to read size bytes of from, at its current position, through filter when it is not NULL (started
// by the caller); reached, when not NULL, is told each position reached.
void StartEncoderSource(EncoderSource *source, FILE *from, int64_t size, X86Filter *filter,
                        EncoderSourceReached reached, void *context);

#endif
