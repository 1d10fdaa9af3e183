// Encoding an entry as LZMA as packages store it, shared by the builder, the test fixtures and the fuzz seeds.
#ifndef ENTRY_LZMA_H
#define ENTRY_LZMA_H

#include <stdint.h>
#include <string>
#include "../src/portable/lzma_sdk.h"

// The encoder's settings for a file of size bytes.
void LzmaSettingsFor(int64_t size, CLzmaEncProps *settings);

// The SDK's allocator for the encoder: the heap.
extern ISzAlloc lzmaEncoderAllocator;

// An LZMA entry's stored bytes, the prefix (recorded size, properties, dictionary size) and the stream, made in
// memory; empty for empty bytes or when the encoder fails. Fixtures and seeds store it whatever its size; the builder
// only where it takes fewer bytes than the file. Test fixtures leave out the end mark (endMark false) to make a
// stream that the installer refuses.
std::string LzmaEntry(const std::string &bytes, bool endMark = true);

#endif
