// The hostile cases' package: built on any stub, with its offsets and the loader's reading of a tail.
#include "hostile_package.h"

#include <string.h>
#include "fixtures.h"
#include "src/portable/package_format.h"

const char kHostileLastName[] = "guide v1.0";
const char kHostilePackageName[] = "pxhostile package v1.0";

std::string HostileBaseImage(const std::string &stub)
{
    // 40 't' bytes and then 32 zero bytes, 72 in all.
    std::string last = std::string(40, 't') + std::string(32, '\0');
    return BuildPackageImage(stub, kHostilePackageName, "1",
                             {{1, "a.txt", "alpha"}, {3, "b.dll", PatternBytes(3000, 3)}, {2, kHostileLastName, last}});
}

int32_t Field(const std::string &image, size_t offset)
{
    // Reads a little-endian 32-bit value at offset; offset plus 4 must lie within image.
    return ReadLe32((const unsigned char *)&image[offset]);
}

int32_t HeaderOffset(const std::string &image)
{
    return Field(image, TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT));
}

size_t LastEntryStart(const std::string &image)
{
    // Record 2 is the third and last of HostileBaseImage's records; its data-offset field gives
    // where its bytes start.
    return (size_t)Field(image, DirectoryRecordOffset(image, 2) + ENTRY_DATA_OFFSET_AT);
}

size_t DirectoryEnd(const std::string &image)
{
    // The trailer fills the last TRAILER_SIZE bytes, and the directory ends where it begins.
    return image.size() - TRAILER_SIZE;
}

void PatchRecord(std::string &image, int record, size_t field, int32_t value)
{
    PatchLe32(image, DirectoryRecordOffset(image, record) + field, value);
}

Refusal TailRefusal(const std::string &image)
{
    const unsigned char *tail = (const unsigned char *)image.data() + image.size() - TRAILER_SIZE;
    bool marked = memcmp(tail + TRAILER_MAGIC_AT, "KDZ", MAGIC_SIZE) == 0;
    // WrongVersion needs both the mark and a version other than "1.0"; a missing mark, or a
    // version of "1.0", gives Damaged.
    return marked && memcmp(tail + TRAILER_VERSION_AT, "1.0", FORMAT_VERSION_SIZE) != 0 ? WrongVersion : Damaged;
}
