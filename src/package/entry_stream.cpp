// Entry streaming: one caller-owned buffer reused for every piece, the CRC-32 computed while the bytes pass.
#include "entry_stream.h"

int EntryHasChecksum(const EntryRecord *record)
{
    return record->reserved1 == ENTRY_CHECKSUM_TAG_CRC32;
}

int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context)
{
    if (record->dataSize <= 0 || buffer == NULL || bufferSize == 0) return EntryNothingToStream;
    if (record->dataOffset < 0 || fseek(source, record->dataOffset, SEEK_SET) != 0) return EntryUnreadable;
    int checked = EntryHasChecksum(record);
    uint32_t crc = 0;
    size_t left = (size_t)record->dataSize;
    while (left > 0) {
        size_t piece = left < bufferSize ? left : bufferSize;
        if (fread(buffer, 1, piece, source) != piece) return EntryUnreadable;
        if (checked) crc = EntryCrc32(crc, buffer, piece);
        if (receive != NULL && !receive(context, buffer, piece)) return EntryNotTakenOn;
        left -= piece;
    }
    if (checked && crc != (uint32_t)record->reserved0) return EntryChecksumMismatch;
    return EntryStreamed;
}
