// Encoding an entry as LZMA as packages store it: the SDK's encoder at its best level, its stream ended by the end
// mark and led by the decoded size and the stream's properties.
#include "entry_lzma.h"

#include "package_writer.h"
#include "../src/portable/package_format.h"
#include "../src/portable/x86_filter.h"

// The longest match the encoder looks for (the format's longest): a setup is built once and downloaded often.
#define LZMA_FAST_BYTES 273
// Position bits 0: plug-ins are mostly machine code for x86, whose instructions fall on any byte, so the position in
// a 4-byte word (the default, pb 2) tells the coder nothing. Measured on the benchmark's DLLs: 0.2 % smaller.
#define LZMA_POSITION_BITS 0

static void *EncoderAllocate(void *, size_t size)
{
    return malloc(size);
}

static void EncoderRelease(void *, void *address)
{
    free(address);
}

ISzAlloc lzmaEncoderAllocator = {EncoderAllocate, EncoderRelease};

// A size of whole KiB or MiB as "4 KiB", "16 MiB".
static std::string SizeText(uint32_t bytes)
{
    const uint32_t kKiB = 1u << 10;
    const uint32_t kMiB = 1u << 20;
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string DecodedLzmaSettingsText()
{
    return "a dictionary of " + SizeText(LZMA_MIN_DICTIONARY_SIZE) + " to " + SizeText(LZMA_MAX_DICTIONARY_SIZE) +
           " in steps of " + std::to_string(LZMA_DICTIONARY_STEP) + " bytes, and lc + lp at most " +
           std::to_string(LZMA_MAX_LITERAL_BITS);
}

std::string EncoderResultText(int result, const std::string &what)
{
    // The SDK's result is an int (SRes) of its own, not one of our enums: a code that a later SDK adds reaches the
    // default, which still names it.
    switch (result) {
    case SZ_ERROR_MEM:
        return "not enough memory to compress " + what +
               ": the LZMA encoder could not allocate its dictionary and match finder (SZ_ERROR_MEM)";
    case SZ_ERROR_PARAM:
        return "the LZMA encoder refused a request while compressing " + what + " (SZ_ERROR_PARAM)";
    case SZ_ERROR_READ: return "the LZMA encoder could not read " + what + " (SZ_ERROR_READ)";
    case SZ_ERROR_WRITE:
        return "the LZMA encoder could not write the setup file while compressing " + what + " (SZ_ERROR_WRITE)";
    case SZ_ERROR_PROGRESS: return "compressing " + what + " was stopped (SZ_ERROR_PROGRESS)";
    case SZ_ERROR_DATA: return "the LZMA encoder met inconsistent data while compressing " + what + " (SZ_ERROR_DATA)";
    case SZ_ERROR_UNSUPPORTED:
        return "the LZMA encoder does not support the settings for " + what + " (SZ_ERROR_UNSUPPORTED)";
    case SZ_ERROR_CRC: return "the LZMA encoder met a checksum error while compressing " + what + " (SZ_ERROR_CRC)";
    case SZ_ERROR_INPUT_EOF:
        return "the LZMA encoder ran out of input while compressing " + what + " (SZ_ERROR_INPUT_EOF)";
    case SZ_ERROR_OUTPUT_EOF:
        return "the LZMA encoder ran out of room for output while compressing " + what + " (SZ_ERROR_OUTPUT_EOF)";
    case SZ_ERROR_FAIL: return "the LZMA encoder failed while compressing " + what + " (SZ_ERROR_FAIL)";
    case SZ_ERROR_THREAD:
        return "the LZMA encoder could not run a thread while compressing " + what + " (SZ_ERROR_THREAD)";
    default:
        return "the LZMA encoder stopped while compressing " + what + " with result " + std::to_string(result);
    }
}

void LzmaSettingsFor(int64_t size, CLzmaEncProps *settings)
{
    LzmaEncProps_Init(settings);
    settings->level = 9;
    // The dictionary the installer accepts at most; the encoder takes no more of it than the file needs, so a small
    // file names a small one and costs the installer little memory.
    settings->dictSize = LZMA_MAX_DICTIONARY_SIZE;
    settings->reduceSize = size > 0 && size < (int64_t)UINT32_MAX ? (UInt32)size : (UInt32)-1;
    settings->lc = 3;
    settings->lp = 0;
    settings->pb = LZMA_POSITION_BITS;
    settings->fb = LZMA_FAST_BYTES;
    settings->writeEndMark = 1;
    settings->numThreads = 1;
    LzmaEncProps_Normalize(settings);
}

std::string LzmaEntry(const std::string &bytes, bool endMark, bool x86Filter, uint64_t *conversions)
{
    if (bytes.empty() || bytes.size() > (size_t)MAX_ENTRY_SIZE) return std::string();
    if (x86Filter) {
        std::string filtered = bytes;
        X86Filter filter;
        X86FilterStart(&filter);
        X86FilterEncode(&filter, (unsigned char *)&filtered[0], filtered.size());
        if (conversions != nullptr) *conversions = filter.conversions;
        return LzmaEntry(filtered, endMark);
    }
    CLzmaEncProps settings;
    LzmaSettingsFor((int64_t)bytes.size(), &settings);
    CLzmaEncHandle encoder = LzmaEnc_Create(&lzmaEncoderAllocator);
    if (encoder == NULL) return std::string();
    // Incompressible bytes grow by a few per cent at most, plus the range coder's flush and the end mark.
    std::string stored(LZMA_PREFIX_SIZE + bytes.size() + bytes.size() / 16 + 64, '\0');
    WriteLe32((unsigned char *)&stored[LZMA_SIZE_AT], (int32_t)bytes.size());
    SizeT propertiesSize = LZMA_PROPERTIES_SIZE;
    SizeT streamSize = stored.size() - LZMA_STREAM_AT;
    SRes result = LzmaEnc_SetProps(encoder, &settings);
    if (result == SZ_OK)
        result = LzmaEnc_WriteProperties(encoder, (Byte *)&stored[LZMA_PROPERTIES_AT], &propertiesSize);
    if (result == SZ_OK)
        result = LzmaEnc_MemEncode(encoder, (Byte *)&stored[LZMA_STREAM_AT], &streamSize, (const Byte *)bytes.data(),
                                   bytes.size(), endMark ? 1 : 0, NULL, &lzmaEncoderAllocator, &lzmaEncoderAllocator);
    LzmaEnc_Destroy(encoder, &lzmaEncoderAllocator, &lzmaEncoderAllocator);
    if (result != SZ_OK || propertiesSize != LZMA_PROPERTIES_SIZE) return std::string();
    stored.resize(LZMA_STREAM_AT + streamSize);
    return stored;
}

std::string SmallerLzmaEntry(const std::string &bytes, bool *x86Filtered)
{
    uint64_t conversions = 0;
    std::string filtered = LzmaEntry(bytes, true, true, &conversions);
    *x86Filtered = false;
    if (conversions == 0) return filtered;
    *x86Filtered = true;
    if (!CompressingSaves((int64_t)filtered.size(), (int64_t)bytes.size())) return filtered;
    std::string plain = LzmaEntry(bytes);
    *x86Filtered = plain.size() >= filtered.size();
    return *x86Filtered ? filtered : plain;
}
