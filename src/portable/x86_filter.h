// The x86 branch filter: the relative targets of calls (E8) and jumps (E9) written as absolute addresses before LZMA
// encoding, so that calls to one function become repeated bytes, and written back after decoding; portable.
#ifndef X86_FILTER_H
#define X86_FILTER_H

#include <stddef.h>
#include <stdint.h>

// A call or jump is its opcode and a 32-bit target; a piece's last bytes wait for the next piece while they may be
// the start of one: at most this many.
#define X86_OPERAND_SIZE 4
#define X86_INSTRUCTION_SIZE (1 + X86_OPERAND_SIZE)
#define X86_FILTER_HELD_BACK X86_OPERAND_SIZE

// Where a pass over one file stands between its pieces.
struct X86Filter {
    uint32_t position;       // of the next piece's first byte in the file (the filter counts from the file's start)
    uint32_t recentOpcodes;  // bit k: the byte k + 1 places before the next piece is an opcode that was left alone
    uint64_t conversions;    // targets rewritten so far
};

void X86FilterStart(X86Filter *filter);

// Rewrites the targets in bytes (size of them, the file's bytes from filter->position on) in place, made absolute
// (encode) or relative again (decode), and returns how many of the bytes are final, all but at most
// X86_FILTER_HELD_BACK. Those that are not must come again at the start of the next call, followed by the bytes after
// them; at the file's end they stay as they are.
size_t X86FilterEncode(X86Filter *filter, unsigned char *bytes, size_t size);
size_t X86FilterDecode(X86Filter *filter, unsigned char *bytes, size_t size);

#endif
