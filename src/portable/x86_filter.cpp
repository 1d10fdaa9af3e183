// The x86 branch filter's transform, the same in both directions but for the sign of the position it adds; it reads
// and writes in place, so that the installer can run it over the output it already holds.
#include "x86_filter.h"

// Call and jump opcodes: E8 and E9, alike but for the lowest bit.
#define BRANCH_OPCODE 0xE8
#define BRANCH_OPCODE_MASK 0xFE

// Opcodes more than this many bytes back no longer overlap the operand under test; the bits that remember them.
#define RECENT_SPAN 3
#define RECENT_BITS 7

// A target within 16 MiB of the instruction has a high byte of 0x00 (forward) or 0xFF (back): only such operands
// are taken for branches, as other bytes that follow an E8 or E9 are mostly data.
static int IsNearHighByte(uint32_t byte)
{
    return byte == 0x00 || byte == 0xFF;
}

// For each pattern of recent opcodes left alone: whether an operand here may still be rewritten, and which of its
// bytes, counted down from the high one, an earlier opcode's operand (had it been rewritten) would have covered.
static const unsigned char kPatternAllows[RECENT_BITS + 1] = {1, 1, 1, 0, 1, 0, 0, 0};
static const unsigned char kPatternByte[RECENT_BITS + 1] = {0, 1, 2, 2, 3, 3, 3, 3};

void X86FilterStart(X86Filter *filter)
{
    filter->position = 0;
    filter->recentOpcodes = 0;
    filter->conversions = 0;
}

// The pattern of recent opcodes seen from distance bytes after the last one (recent being the pattern seen from the
// byte after it).
static uint32_t RecentAfter(uint32_t recent, size_t distance)
{
    return distance > RECENT_SPAN ? 0 : (recent << (distance - 1)) & RECENT_BITS;
}

// The pattern once the opcode just passed is left alone.
static uint32_t WithOpcodeLeft(uint32_t recent)
{
    return ((recent << 1) & RECENT_BITS) | 1;
}

static size_t Convert(X86Filter *filter, unsigned char *bytes, size_t size, int encoding)
{
    if (size < X86_INSTRUCTION_SIZE) return 0;
    // Positions before end hold a whole instruction.
    size_t end = size - X86_OPERAND_SIZE;
    uint32_t recent = filter->recentOpcodes;
    size_t at = 0;
    // The last opcode's position; one before the piece to start with, from where filter->recentOpcodes counts.
    size_t lastOpcode = (size_t)-1;
    for (;;) {
        while (at < end && (bytes[at] & BRANCH_OPCODE_MASK) != BRANCH_OPCODE) at++;
        if (at >= end) break;
        recent = RecentAfter(recent, at - lastOpcode);
        lastOpcode = at;
        unsigned char *operand = bytes + at + 1;
        unsigned char *high = operand + X86_OPERAND_SIZE - 1;
        int taken = IsNearHighByte(*high);
        if (recent != 0 && (!kPatternAllows[recent] || IsNearHighByte(*(high - kPatternByte[recent])))) taken = 0;
        if (!taken) {
            recent = WithOpcodeLeft(recent);
            at++;
            continue;
        }
        uint32_t value = (uint32_t)operand[0] | ((uint32_t)operand[1] << 8) | ((uint32_t)operand[2] << 16) |
                         ((uint32_t)operand[3] << 24);
        // The address of the next instruction, which a relative target counts from.
        uint32_t next = filter->position + (uint32_t)at + X86_INSTRUCTION_SIZE;
        uint32_t target;
        for (;;) {
            target = encoding ? value + next : value - next;
            if (recent == 0) break;
            unsigned shift = 24 - 8u * kPatternByte[recent];
            if (!IsNearHighByte((target >> shift) & 0xFF)) break;
            value = target ^ ((1u << (shift + 8)) - 1);
        }
        operand[0] = (unsigned char)target;
        operand[1] = (unsigned char)(target >> 8);
        operand[2] = (unsigned char)(target >> 16);
        operand[3] = (target >> 24) & 1 ? 0xFF : 0x00;
        filter->conversions++;
        at += X86_INSTRUCTION_SIZE;
    }
    filter->recentOpcodes = RecentAfter(recent, at - lastOpcode);
    filter->position += (uint32_t)at;
    return at;
}

size_t X86FilterEncode(X86Filter *filter, unsigned char *bytes, size_t size)
{
    return Convert(filter, bytes, size, 1);
}

size_t X86FilterDecode(X86Filter *filter, unsigned char *bytes, size_t size)
{
    return Convert(filter, bytes, size, 0);
}
