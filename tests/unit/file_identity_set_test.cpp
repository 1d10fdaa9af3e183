// The set of files a run wrote: every file found again by its identity alone, with the record that wrote it.
#include <gtest/gtest.h>
#include <stdint.h>
#include "src/portable/file_identity_set.h"

// Identities that crowd together as file systems hand them out: consecutive indexes on two volumes, the same
// index on both, and indexes that differ only in their high half, with a full set that takes no more.
TEST(FileIdentitySet, EveryWrittenFileIsFoundWithItsRecordAndNoOther)
{
    const int32_t kFiles = 3000;
    FileIdentitySet set;
    ASSERT_EQ(1, MakeFileIdentitySet(&set, (size_t)kFiles));
    auto identityOf = [](int32_t i) {
        FileIdentity identity = {(uint32_t)(i % 2 == 0 ? 0x1234ABCDu : 0x9876FEDCu),
                                 (uint64_t)(i / 2 + 1) | (i % 3 == 0 ? (uint64_t)7 << 48 : 0)};
        return identity;
    };
    for (int32_t i = 0; i < kFiles; i++) ASSERT_EQ(1, AddFileIdentity(&set, identityOf(i), i)) << i;
    // A file written again keeps its first record, and takes no room.
    EXPECT_EQ(1, AddFileIdentity(&set, identityOf(5), 9999));
    for (int32_t i = 0; i < kFiles; i++) EXPECT_EQ(i, FindFileIdentity(&set, identityOf(i))) << i;
    const FileIdentity others[] = {{0x1234ABCDu, (uint64_t)kFiles}, {0x1234ABCDu, 2 | (uint64_t)1 << 32},
                                   {0x5555AAAAu, 1}, {0x9876FEDCu, 0}};
    for (const FileIdentity &other : others) EXPECT_EQ(-1, FindFileIdentity(&set, other)) << other.index;
    EXPECT_EQ(0, AddFileIdentity(&set, others[0], kFiles));
    ReleaseFileIdentitySet(&set);
    EXPECT_EQ(-1, FindFileIdentity(&set, identityOf(0)));
}
