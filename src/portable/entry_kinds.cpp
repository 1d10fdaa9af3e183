// The table of entry kinds: the one place that says what each reserved1 tag makes of an entry.
#include "entry_kinds.h"

#include <stddef.h>

// Defined with external linkage in the object that holds the table, which every installer links through its
// streaming, so the linker keeps them although nothing in the installer reads them: the builder looks for these
// bytes in the stub.
const char kDeflatedEntriesMark[] = "Pexolan installer: inflates entries tagged DF32";
const char kLzmaEntriesMark[] = "Pexolan installer: decodes entries tagged LZ32 and LX32";
const char kLzmaChainsMark[] = "Pexolan installer: decodes chains of entries tagged CZ32 and CX32";

static const char kDeflatedNote[] = "stored deflated; the installer inflates it";
static const char kLzmaNote[] = "stored as LZMA; the installer decodes it";

// In the order of EntryKind, so that a kind is its row's index.
static const EntryKindRow kEntryKinds[ENTRY_KIND_COUNT] = {
    {EntryKindStored, 0, EntryCodingStored, 0, 0, 0, NULL, " ", NULL, NULL},
    {EntryKindStoredChecked, ENTRY_CHECKSUM_TAG_CRC32, EntryCodingStored, 1, 0, 0, NULL, " ", NULL, NULL},
    {EntryKindDeflated, ENTRY_CHECKSUM_TAG_DEFLATED_CRC32, EntryCodingDeflate, 1, 0, DEFLATED_PREFIX_SIZE,
     kDeflatedEntriesMark, "*", kDeflatedNote, "deflate"},
    {EntryKindLzma, ENTRY_CHECKSUM_TAG_LZMA_CRC32, EntryCodingLzma, 1, 0, LZMA_PREFIX_SIZE, kLzmaEntriesMark, "#",
     kLzmaNote, "lzma"},
    {EntryKindLzmaX86, ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32, EntryCodingLzma, 1, 1, LZMA_PREFIX_SIZE, kLzmaEntriesMark,
     "#", kLzmaNote, "lzma"},
    {EntryKindLzmaChained, ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32, EntryCodingLzmaChained, 1, 0, LZMA_PREFIX_SIZE,
     kLzmaChainsMark, "#", kLzmaNote, "lzma-chained"},
    {EntryKindLzmaChainedX86, ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32, EntryCodingLzmaChained, 1, 1,
     LZMA_PREFIX_SIZE, kLzmaChainsMark, "#", kLzmaNote, "lzma-chained"},
};

const EntryKindRow *EntryKindOf(const EntryRecord *record)
{
    // Row 0 carries no tag: any value that no other row names reads as it.
    for (int i = 1; i < ENTRY_KIND_COUNT; i++)
        if (kEntryKinds[i].tag == record->reserved1) return &kEntryKinds[i];
    return &kEntryKinds[EntryKindStored];
}

const EntryKindRow *EntryKindRowOf(EntryKind kind)
{
    return &kEntryKinds[kind];
}

int EntryIsCompressed(const EntryRecord *record)
{
    return EntryKindOf(record)->coding != EntryCodingStored;
}
