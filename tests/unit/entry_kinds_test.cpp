// The table of entry kinds: each tag reads as its own kind, anything else as stored without a checksum, and the
// writer's kinds come back from the directory as written.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "fixtures.h"
#include "src/portable/entry_kinds.h"
#include "src/portable/entry_stream.h"
#include "tools/package_writer.h"

namespace {

EntryRecord Tagged(int32_t reserved1)
{
    EntryRecord record;
    memset(&record, 0, sizeof record);
    record.reserved1 = reserved1;
    return record;
}

struct KindCase {
    int32_t reserved1;
    EntryKind kind;
    EntryCoding coding;
    int checksummed;
    int x86Filtered;
    const char *readersMark;
    const char *listMark;
    const char *compression; // NULL: null in the JSON listing
};

TEST(EntryKinds, EachTagReadsAsItsKindAndAnythingElseAsStored)
{
    const KindCase cases[] = {
        {0, EntryKindStored, EntryCodingStored, 0, 0, NULL, " ", NULL},
        {1, EntryKindStored, EntryCodingStored, 0, 0, NULL, " ", NULL},
        {-1, EntryKindStored, EntryCodingStored, 0, 0, NULL, " ", NULL},
        {0x43523332, EntryKindStored, EntryCodingStored, 0, 0, NULL, " ", NULL}, // "CR32" read big-endian
        {0x32335244, EntryKindStored, EntryCodingStored, 0, 0, NULL, " ", NULL}, // one letter off "DF32"
        {ENTRY_CHECKSUM_TAG_CRC32, EntryKindStoredChecked, EntryCodingStored, 1, 0, NULL, " ", NULL},
        {ENTRY_CHECKSUM_TAG_DEFLATED_CRC32, EntryKindDeflated, EntryCodingDeflate, 1, 0, kDeflatedEntriesMark, "*",
         "deflate"},
        {ENTRY_CHECKSUM_TAG_LZMA_CRC32, EntryKindLzma, EntryCodingLzma, 1, 0, kLzmaEntriesMark, "#", "lzma"},
        {ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32, EntryKindLzmaX86, EntryCodingLzma, 1, 1, kLzmaEntriesMark, "#", "lzma"},
        {ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32, EntryKindLzmaChained, EntryCodingLzmaChained, 1, 0, kLzmaChainsMark,
         "#", "lzma-chained"},
        {ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32, EntryKindLzmaChainedX86, EntryCodingLzmaChained, 1, 1,
         kLzmaChainsMark, "#", "lzma-chained"},
    };
    for (const KindCase &expected : cases) {
        SCOPED_TRACE(expected.reserved1);
        EntryRecord record = Tagged(expected.reserved1);
        const EntryKindRow *row = EntryKindOf(&record);
        EXPECT_EQ(expected.kind, row->kind);
        EXPECT_EQ(expected.coding, row->coding);
        EXPECT_EQ(expected.checksummed, row->checksummed);
        EXPECT_EQ(expected.x86Filtered, row->x86Filtered);
        EXPECT_EQ(expected.readersMark, row->readersMark);
        EXPECT_STREQ(expected.listMark, row->listMark);
        EXPECT_EQ(expected.compression == NULL, row->compression == NULL);
        if (expected.compression != NULL && row->compression != NULL) {
            EXPECT_STREQ(expected.compression, row->compression);
        }
        EXPECT_EQ(expected.coding != EntryCodingStored, EntryIsCompressed(&record) != 0);
        // A mark under the listing explains every mark but the blank one.
        EXPECT_EQ(strcmp(row->listMark, " ") != 0, row->listNote != NULL);
        // The stream's prefix: the recorded size, and for LZMA the properties after it.
        int32_t prefix = expected.coding == EntryCodingStored    ? 0
                         : expected.coding == EntryCodingDeflate ? DEFLATED_PREFIX_SIZE
                                                                 : LZMA_PREFIX_SIZE;
        EXPECT_EQ(prefix, row->prefixSize);
    }
}

TEST(EntryKinds, EveryKindHasItsOwnRowAndTag)
{
    for (int k = 0; k < ENTRY_KIND_COUNT; k++) {
        const EntryKindRow *row = EntryKindRowOf((EntryKind)k);
        EXPECT_EQ(k, (int)row->kind);
        // Every tagged kind is found from its tag, so no two rows share one.
        EntryRecord record = Tagged(row->tag);
        EXPECT_EQ(row, EntryKindOf(&record)) << "kind " << k;
    }
}

// The writer puts each kind's tag and, where the kind carries one, the checksum in the record; the reader finds that
// kind again.
TEST(EntryKinds, WrittenKindsReadBack)
{
    const uint32_t checksum = 0xCBF43926u;
    for (int k = 0; k < ENTRY_KIND_COUNT; k++) {
        WriterEntry entry = {3, "a.dll", 16};
        entry.kind = (EntryKind)k;
        entry.checksum = checksum;
        std::string directory = EncodeDirectory({entry}, {4096});
        ASSERT_EQ((size_t)DIRECTORY_ENTRY_FIXED_SIZE + entry.name.size(), directory.size());
        const unsigned char *afterName = (const unsigned char *)directory.data() + entry.name.size();
        EntryRecord record = Tagged(ReadLe32(afterName + ENTRY_RESERVED1_AFTER_NAME_AT));
        record.reserved0 = ReadLe32(afterName + ENTRY_RESERVED0_AFTER_NAME_AT);
        const EntryKindRow *row = EntryKindOf(&record);
        EXPECT_EQ(k, (int)row->kind);
        EXPECT_EQ(row->checksummed ? checksum : 0u, (uint32_t)record.reserved0) << "kind " << k;
    }
}

// Bytes that are no stream of their kind are never handed on as the file, whatever the kind.
TEST(EntryKinds, CompressedKindsRefuseBytesThatAreNoStream)
{
    ScratchFolder folder;
    const std::string bytes(64, '\x5A');
    ASSERT_EQ(1, WriteWholeFile(folder / "entries", bytes));
    FILE *file = _wfopen(WideFromUtf8(folder / "entries").c_str(), L"rb");
    ASSERT_NE(nullptr, file);
    for (int k = 0; k < ENTRY_KIND_COUNT; k++) {
        const EntryKindRow *row = EntryKindRowOf((EntryKind)k);
        if (row->coding == EntryCodingStored) continue;
        EntryRecord record = Tagged(row->tag);
        record.dataSize = (int32_t)bytes.size();
        unsigned char buffer[256];
        EXPECT_NE(EntryStreamed, StreamEntry(file, &record, buffer, sizeof buffer, NULL, NULL)) << "kind " << k;
    }
    fclose(file);
}

} // namespace
