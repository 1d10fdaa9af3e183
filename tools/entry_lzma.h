// Encoding an entry as LZMA as packages store it, shared by the builder, the test fixtures and the fuzz seeds.
#ifndef ENTRY_LZMA_H
#define ENTRY_LZMA_H

#include <stdint.h>
#include <string>
#include "../src/portable/lzma_sdk.h"

// The LZMA settings that the installer decodes, for messages: "a dictionary of 4 KiB to 16 MiB in steps of 16 bytes,
// and lc + lp at most 4".
std::string DecodedLzmaSettingsText();

// Why the LZMA encoder stopped with result (an SZ_ERROR_ value) on what (a file), in words for the author: each
// result its own text, which names it, so that a refusal says its real cause.
std::string EncoderResultText(int result, const std::string &what);

// The encoder's settings for a file of size bytes.
void LzmaSettingsFor(int64_t size, CLzmaEncProps *settings);

// The SDK's allocator for the encoder: the heap.
extern ISzAlloc lzmaEncoderAllocator;

// An LZMA entry's stored bytes, the prefix (recorded size, properties, dictionary size) and the stream, made in
// memory; empty for empty bytes or when the encoder fails. Fixtures and seeds store it whatever its size; the builder
// only where it takes fewer bytes than the file. Test fixtures leave out the end mark (endMark false) to make a
// stream that the installer refuses.
// With x86Filter the bytes go through the x86 branch filter first (*conversions, when given, counts what it rewrote).
std::string LzmaEntry(const std::string &bytes, bool endMark = true, bool x86Filter = false,
                      uint64_t *conversions = nullptr);

// The entry that pxpack --compress=lzma writes for bytes, through the filter (*x86Filtered true) where the filter
// rewrote something and that entry is smaller than the plain one; where it is not smaller than the bytes, the
// filtered one, which the builder then stores as the bytes themselves.
std::string SmallerLzmaEntry(const std::string &bytes, bool *x86Filtered);

#endif
