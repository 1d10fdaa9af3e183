// Deflating an entry as packages store it, shared by the builder, the test fixtures and the fuzz seeds.
#ifndef ENTRY_DEFLATE_H
#define ENTRY_DEFLATE_H

#include <stdint.h>
#include <string>
#include <zlib.h>

// zlib's best level and its largest match memory: a setup is built once and downloaded often, so every byte
// counts more than the build's time; the deflater takes about 400 KiB at these settings.
#define DEFLATE_LEVEL Z_BEST_COMPRESSION
#define DEFLATE_MEMORY_LEVEL 9

// deflateInit2 for a raw stream at the settings above; zlib's result (Z_OK when it can start).
int StartDeflating(z_stream *stream);

// A deflated entry's stored bytes, the recorded size and the stream, made in memory; empty for empty bytes or
// when zlib fails. Fixtures and seeds store it whatever its size; the builder only where CompressingSaves.
std::string DeflatedEntry(const std::string &bytes);

#endif
