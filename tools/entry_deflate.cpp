// Deflating an entry as packages store it: a raw stream at zlib's best level, led by the inflated size.
#include "entry_deflate.h"

#include <string.h>
#include "../src/portable/package_format.h"

int StartDeflating(z_stream *stream)
{
    // Zeroing leaves zalloc, zfree and opaque null, so deflateInit2 uses zlib's own allocator.
    memset(stream, 0, sizeof *stream);
    return deflateInit2(stream, DEFLATE_LEVEL, Z_DEFLATED, DEFLATE_WINDOW_BITS, DEFLATE_MEMORY_LEVEL,
                        Z_DEFAULT_STRATEGY);
}

std::string DeflatedEntry(const std::string &bytes)
{
    if (bytes.empty() || bytes.size() > (size_t)MAX_ENTRY_SIZE) return std::string();
    z_stream stream;
    if (StartDeflating(&stream) != Z_OK) return std::string();
    // deflateBound is the most one Z_FINISH call can produce for this many input bytes, so the
    // single deflate call below can end the stream; a smaller buffer could leave it unfinished.
    std::string stored(DEFLATED_PREFIX_SIZE + deflateBound(&stream, (uLong)bytes.size()), '\0');
    WriteLe32((unsigned char *)&stored[DEFLATED_SIZE_AT], (int32_t)bytes.size());
    stream.next_in = (Bytef *)bytes.data();
    stream.avail_in = (uInt)bytes.size();
    stream.next_out = (Bytef *)&stored[DEFLATED_STREAM_AT];
    stream.avail_out = (uInt)(stored.size() - DEFLATED_STREAM_AT);
    int status = deflate(&stream, Z_FINISH);
    size_t streamSize = stream.total_out;
    deflateEnd(&stream);
    // Any status but Z_STREAM_END means the stream is incomplete, so nothing partial is returned.
    if (status != Z_STREAM_END) return std::string();
    // Trims the unused tail of the bound: a stream of 300 bytes keeps only the prefix and those
    // 300.
    stored.resize(DEFLATED_STREAM_AT + streamSize);
    return stored;
}
