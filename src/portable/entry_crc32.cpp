// CRC-32 by folding with carry-less multiplication (64 or 256 bytes a round), zlib's crc32 as fallback and reference.
#include "entry_crc32.h"

#include <limits.h>
#include <zlib.h>
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define CAN_FOLD 1
#endif

static int pathLimit = EntryCrc32Wide;

void LimitEntryCrc32Path(int widest)
{
    pathLimit = widest;
}

static uint32_t ZlibCrc32(uint32_t crc, const unsigned char *bytes, size_t size)
{
    uLong value = crc;
    // zlib counts in uInt; a size_t may be wider.
    while (size > 0) {
        uInt piece = size > UINT_MAX ? UINT_MAX : (uInt)size;
        value = crc32(value, bytes, piece);
        bytes += piece;
        size -= piece;
    }
    return (uint32_t)value;
}

#ifdef CAN_FOLD

// Polynomials are held bit-reflected, as zlib holds them: x^0 in bit 31 of a 32-bit value, and in a 128-bit lane
// the first byte's lowest bit is the highest power. P(x) = x^32 + ... + 1, held without its x^32.
static const uint32_t kReflectedP = CRC32_REFLECTED_POLYNOMIAL;

// x^k mod P(x), reflected, shifted up one bit into the 33-bit form that the products below take. A 64-bit
// half times such a constant lands 32 powers above the constant's own (the shift, and the 32-bit value's place
// in the 64-bit word), so to move a half ahead by x^n the constant is x^(n-32) mod P(x).
static constexpr uint64_t XPowModP(unsigned k)
{
    uint32_t value = 0x80000000u; // x^0
    for (unsigned i = 0; i < k; i++) value = (value & 1) ? (value >> 1) ^ kReflectedP : value >> 1;
    return (uint64_t)value << 1;
}

// floor(x^64 / P(x)) by long division in plain order (x^32 of P in bit 32), then reflected over its 33 bits.
static constexpr uint64_t BarrettQuotient()
{
    const uint64_t plainP = 0x104C11DB7ull;
    uint64_t remainder = 0, quotient = 0;
    for (int power = 64; power >= 0; power--) {
        remainder = (remainder << 1) | (power == 64 ? 1 : 0);
        quotient <<= 1;
        if (remainder >> 32) {
            remainder ^= plainP;
            quotient |= 1;
        }
    }
    uint64_t reflected = 0;
    for (int bit = 0; bit <= 32; bit++) reflected |= ((quotient >> bit) & 1) << (32 - bit);
    return reflected;
}

// A lane's low half lies 64 bits before its high half, so moving the lane ahead by n bits moves the low half by
// x^(n+64) and the high half by x^n: constants x^(n+32) and x^(n-32).
static constexpr uint64_t kAhead2048Low = XPowModP(16 * 128 + 32); // x^2080 mod P(x): sixteen lanes ahead
static constexpr uint64_t kAhead2048High = XPowModP(16 * 128 - 32); // x^2016 mod P(x)
static constexpr uint64_t kAhead512Low = XPowModP(4 * 128 + 32);  // x^544 mod P(x): four lanes ahead = 0x154442BD4
static constexpr uint64_t kAhead512High = XPowModP(4 * 128 - 32); // x^480 mod P(x) = 0x1C6E41596
static constexpr uint64_t kAhead128Low = XPowModP(128 + 32);      // x^160 mod P(x): one lane ahead = 0x1751997D0
static constexpr uint64_t kAhead128High = XPowModP(128 - 32);     // x^96 mod P(x), also 128 to 64 bits = 0xCCAA009E
static constexpr uint64_t kAhead64 = XPowModP(64);                // x^64 mod P(x): 64 to 32 bits = 0x163CD6124
static constexpr uint64_t kBarrettMu = BarrettQuotient();         // floor(x^64 / P(x)) = 0x1F7011641
static constexpr uint64_t kBarrettP = ((uint64_t)kReflectedP << 1) | 1; // P(x) over 33 bits = 0x1DB710641

// Each fold loads one whole round before it looks at the size; below that, the narrower way is the quicker too.
static const size_t kFoldMinimum = 64, kWideFoldMinimum = 256;

#define FOLD_TARGET __attribute__((target("pclmul,sse4.1")))
#define WIDE_FOLD_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))
// 32-bit Windows keeps the stack only 4-byte aligned, and spilled lanes need 16 or 64.
#define ALIGN_STACK __attribute__((force_align_arg_pointer))

FOLD_TARGET static inline __m128i Load(const unsigned char *bytes)
{
    return _mm_loadu_si128((const __m128i *)bytes);
}

// The lane moved ahead by the distance that the pair of constants stands for, added to the lane found there.
FOLD_TARGET static inline __m128i FoldInto(__m128i lane, __m128i constants, __m128i there)
{
    __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), there);
}

// Folds every 16 bytes left into the lane, reduces it to the CRC and takes the last bytes (below 16) with zlib.
FOLD_TARGET static inline uint32_t FinishFold(__m128i lane, const unsigned char *bytes, size_t size)
{
    const __m128i ahead128 = _mm_set_epi64x((long long)kAhead128High, (long long)kAhead128Low);
    const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
    for (; size >= 16; bytes += 16, size -= 16) lane = FoldInto(lane, ahead128, Load(bytes));
    // 128 to 96 bits: the low half times x^96 into the high half; then 96 to 64: the low 32 bits times x^64.
    lane = _mm_xor_si128(_mm_srli_si128(lane, 8), _mm_clmulepi64_si128(lane, ahead128, 0x10));
    __m128i low = _mm_clmulepi64_si128(_mm_and_si128(lane, low32), _mm_set_epi64x(0, (long long)kAhead64), 0x00);
    lane = _mm_xor_si128(_mm_srli_si128(lane, 4), low);
    // Barrett: the 64 bits left, less (their low 32 bits times mu, cut to 32 bits) times P, leave the remainder.
    const __m128i barrett = _mm_set_epi64x((long long)kBarrettMu, (long long)kBarrettP);
    __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(lane, low32), barrett, 0x10), low32);
    lane = _mm_xor_si128(lane, _mm_clmulepi64_si128(quotient, barrett, 0x00));
    return ZlibCrc32(~(uint32_t)_mm_extract_epi32(lane, 1), bytes, size);
}

// Four 128-bit lanes, 64 bytes a round; size >= kFoldMinimum.
FOLD_TARGET ALIGN_STACK static uint32_t FoldedCrc32(uint32_t crc, const unsigned char *bytes, size_t size)
{
    const __m128i ahead512 = _mm_set_epi64x((long long)kAhead512High, (long long)kAhead512Low);
    const __m128i ahead128 = _mm_set_epi64x((long long)kAhead128High, (long long)kAhead128Low);
    // zlib's value is the register inverted; the register enters at the first bytes.
    __m128i lane0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128((int)~crc));
    __m128i lane1 = Load(bytes + 16), lane2 = Load(bytes + 32), lane3 = Load(bytes + 48);
    for (bytes += 64, size -= 64; size >= 64; bytes += 64, size -= 64) {
        lane0 = FoldInto(lane0, ahead512, Load(bytes));
        lane1 = FoldInto(lane1, ahead512, Load(bytes + 16));
        lane2 = FoldInto(lane2, ahead512, Load(bytes + 32));
        lane3 = FoldInto(lane3, ahead512, Load(bytes + 48));
    }
    __m128i lane = FoldInto(FoldInto(FoldInto(lane0, ahead128, lane1), ahead128, lane2), ahead128, lane3);
    return FinishFold(lane, bytes, size);
}

// FoldInto for four lanes at once, each quarter of the 512-bit registers one lane.
WIDE_FOLD_TARGET static inline __m512i FoldInto(__m512i lanes, __m512i constants, __m512i there)
{
    __m512i low = _mm512_clmulepi64_epi128(lanes, constants, 0x00);
    __m512i high = _mm512_clmulepi64_epi128(lanes, constants, 0x11);
    const int kXorOfAll3 = 0x96;
    return _mm512_ternarylogic_epi64(low, high, there, kXorOfAll3);
}

// Sixteen 128-bit lanes in four 512-bit registers, 256 bytes a round; size >= kWideFoldMinimum.
WIDE_FOLD_TARGET ALIGN_STACK static uint32_t WideFoldedCrc32(uint32_t crc, const unsigned char *bytes, size_t size)
{
    // The zero-masked forms of broadcast and extract: GCC 12 warns about the plain ones inside its own header.
    const __mmask16 kEveryWord = 0xFFFF;
    const __mmask8 kEveryLane = 0xF;
    const __m128i ahead128 = _mm_set_epi64x((long long)kAhead128High, (long long)kAhead128Low);
    const __m512i ahead512 =
        _mm512_maskz_broadcast_i32x4(kEveryWord, _mm_set_epi64x((long long)kAhead512High, (long long)kAhead512Low));
    const __m512i ahead2048 =
        _mm512_maskz_broadcast_i32x4(kEveryWord, _mm_set_epi64x((long long)kAhead2048High, (long long)kAhead2048Low));
    // zlib's value inverted enters at the first bytes, as in FoldedCrc32.
    __m512i lanes0 = _mm512_xor_si512(_mm512_loadu_si512(bytes), _mm512_maskz_set1_epi32(1, (int)~crc));
    __m512i lanes1 = _mm512_loadu_si512(bytes + 64), lanes2 = _mm512_loadu_si512(bytes + 128);
    __m512i lanes3 = _mm512_loadu_si512(bytes + 192);
    for (bytes += 256, size -= 256; size >= 256; bytes += 256, size -= 256) {
        lanes0 = FoldInto(lanes0, ahead2048, _mm512_loadu_si512(bytes));
        lanes1 = FoldInto(lanes1, ahead2048, _mm512_loadu_si512(bytes + 64));
        lanes2 = FoldInto(lanes2, ahead2048, _mm512_loadu_si512(bytes + 128));
        lanes3 = FoldInto(lanes3, ahead2048, _mm512_loadu_si512(bytes + 192));
    }
    __m512i lanes = FoldInto(FoldInto(FoldInto(lanes0, ahead512, lanes1), ahead512, lanes2), ahead512, lanes3);
    // Its four lanes in order, each 128 bits before the next.
    __m128i lane = _mm512_maskz_extracti32x4_epi32(kEveryLane, lanes, 0);
    lane = FoldInto(lane, ahead128, _mm512_maskz_extracti32x4_epi32(kEveryLane, lanes, 1));
    lane = FoldInto(lane, ahead128, _mm512_maskz_extracti32x4_epi32(kEveryLane, lanes, 2));
    lane = FoldInto(lane, ahead128, _mm512_maskz_extracti32x4_epi32(kEveryLane, lanes, 3));
    return FinishFold(lane, bytes, size);
}

static unsigned SavedRegisterStates(void)
{
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

static int ProcessorPath(void)
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_PCLMUL) || !(ecx & bit_SSE4_1)) return EntryCrc32Zlib;
    // The wide path also needs the system to save the 512-bit registers (XCR0: SSE, AVX and the three AVX-512
    // states: the mask registers, the upper halves of zmm0-15, and zmm16-31).
    const unsigned kSseToAvx512State = 0xE6;
    if (!(ecx & bit_OSXSAVE) || (SavedRegisterStates() & kSseToAvx512State) != kSseToAvx512State)
        return EntryCrc32Narrow;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) || !(ebx & bit_AVX512F) || !(ecx & bit_VPCLMULQDQ))
        return EntryCrc32Narrow;
    return EntryCrc32Wide;
}

#else
static int ProcessorPath(void) { return EntryCrc32Zlib; }
#endif

int EntryCrc32Path(void)
{
    // Asked once, before any second thread takes CRCs (the installer asks before it starts a second decoder).
    static int offered = -1;
    if (offered < 0) offered = ProcessorPath();
    return offered < pathLimit ? offered : pathLimit;
}

uint32_t EntryCrc32(uint32_t crc, const unsigned char *bytes, size_t size)
{
#ifdef CAN_FOLD
    int path = EntryCrc32Path();
    if (path >= EntryCrc32Wide && size >= kWideFoldMinimum) return WideFoldedCrc32(crc, bytes, size);
    if (path >= EntryCrc32Narrow && size >= kFoldMinimum) return FoldedCrc32(crc, bytes, size);
#endif
    return ZlibCrc32(crc, bytes, size);
}
