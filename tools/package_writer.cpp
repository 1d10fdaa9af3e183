// Package layout writer of the builder, on which the tests' package images build.
#include "package_writer.h"

#include <string.h>
#include "../src/portable/package_format.h"

const char kSetupTooLarge[] =
    "the setup file would reach 2 GiB: its package's positions are signed 32-bit numbers, so every byte must lie "
    "below 2,147,483,647";

int PlanPackage(int64_t stubSize, const std::string &name, const std::string &version,
                const std::vector<WriterEntry> &entries, PackagePlan *plan, std::string *error, bool checkNames,
                int32_t endAlignment, FillPlace fillPlace, unsigned codePage)
{
    // INT32_MAX, because every offset written below is cast to int32_t and must stay non-negative.
    const int64_t kLimit = MAX_SETUP_SIZE;
    if (name.size() > PACKAGE_NAME_SIZE - 1 || name.find('\0') != std::string::npos) {
        *error = "package name '" + name + "' is longer than 127 bytes";
        return 0;
    }
    if (version.size() > PACKAGE_VERSION_SIZE - 1 || version.find('\0') != std::string::npos) {
        *error = "package version '" + version + "' is longer than 87 bytes";
        return 0;
    }
    // A recorded code page occupies the end of the version field, so the version has less room
    // than the plain limit above allows.
    if (codePage != 0 && version.size() > MAX_RECORDED_VERSION_LENGTH) {
        *error = "package version '" + version + "' is longer than " + std::to_string(MAX_RECORDED_VERSION_LENGTH) +
                 " bytes: the version field's last " + std::to_string(VERSION_CODE_PAGE_RECORD_SIZE + 1) +
                 " bytes hold its terminating zero and the package's code page";
        return 0;
    }
    if (entries.empty()) {
        *error = "no files to package";
        return 0;
    }
    for (const WriterEntry &entry : entries) {
        if (entry.name.size() > MAX_NAME_LENGTH) {
            *error = "install name '" + entry.name + "' is longer than 259 bytes";
            return 0;
        }
        // With checkNames false, empty names and zero bytes pass for fixtures, but the length
        // limit above still applies.
        if (checkNames && (entry.name.empty() || entry.name.find('\0') != std::string::npos)) {
            *error = "install name '" + entry.name + "' is empty or holds a zero byte";
            return 0;
        }
        // Each size is checked before it is summed, so no single entry can push the running totals
        // past what the later limit checks expect.
        if (entry.size < 0 || entry.size > kLimit) {
            *error = "file for '" + entry.name + "' is too large";
            return 0;
        }
    }

    if (stubSize < 0 || stubSize > kLimit) {
        *error = "stub is too large";
        return 0;
    }
    if (endAlignment < 1) {
        *error = "the alignment must be at least 1";
        return 0;
    }
    // Readers find every piece by its absolute position, so the fill is never read wherever it goes.
    int64_t packageSize = HEADER_SIZE + TRAILER_SIZE;
    for (const WriterEntry &entry : entries)
        packageSize += entry.size + DIRECTORY_ENTRY_FIXED_SIZE + (int64_t)entry.name.size();
    // The outer % keeps an already aligned end from getting a whole extra block. For example,
    // endAlignment 8, stub 100 and package 30: 130 % 8 = 2, 8 - 2 = 6, 6 % 8 = 6, giving 136
    // bytes. With 128 bytes instead: (8 - 0) % 8 = 0.
    plan->fillSize = (endAlignment - (stubSize + packageSize) % endAlignment) % endAlignment;
    int64_t fillBeforeHeader = fillPlace == FillBeforeHeader ? plan->fillSize : 0;
    int64_t position = stubSize + fillBeforeHeader;
    if (position > kLimit) {
        *error = kSetupTooLarge;
        return 0;
    }
    plan->headerOffset = (int32_t)position;
    position += HEADER_SIZE;
    plan->dataOffsets.clear();
    plan->directory.clear();
    for (const WriterEntry &entry : entries) {
        // Stopping here leaves dataOffsets shorter than entries. The size comparison below turns
        // that into the same kSetupTooLarge error, and no position past the limit is ever cast to
        // int32_t.
        if (position + entry.size > kLimit) break;
        plan->dataOffsets.push_back((int32_t)position);
        position += entry.size;
    }
    // With FillAfterEntries this adds the whole fill. With FillBeforeHeader it adds zero, because
    // the fill was already placed before the header.
    position += plan->fillSize - fillBeforeHeader;
    int64_t directorySize = 0;
    for (const WriterEntry &entry : entries) directorySize += DIRECTORY_ENTRY_FIXED_SIZE + (int64_t)entry.name.size();
    if (plan->dataOffsets.size() != entries.size() || position + directorySize + TRAILER_SIZE > kLimit) {
        *error = kSetupTooLarge;
        return 0;
    }
    plan->directoryOffset = (int32_t)position;

    // The zero-filled header supplies the terminating zeros, which the length checks above leave
    // room for.
    plan->header.assign(HEADER_SIZE, '\0');
    WriteLe32((unsigned char *)&plan->header[HEADER_FILE_COUNT_AT], (int32_t)entries.size());
    memcpy(&plan->header[HEADER_NAME_AT], name.data(), name.size());
    memcpy(&plan->header[HEADER_VERSION_AT], version.data(), version.size());
    // This runs after the version is copied, since the record overwrites the tail of the version
    // field.
    if (codePage != 0) WriteCodePageRecord((unsigned char *)&plan->header[0], codePage);

    plan->directory = EncodeDirectory(entries, plan->dataOffsets);

    plan->trailer.assign(TRAILER_SIZE, '\0');
    unsigned char *trailer = (unsigned char *)&plan->trailer[0];
    WriteLe32(trailer + TRAILER_HEADER_OFFSET_AT, plan->headerOffset);
    WriteLe32(trailer + TRAILER_DIRECTORY_OFFSET_AT, plan->directoryOffset);
    WriteLe32(trailer + TRAILER_ENTRY_COUNT_AT, (int32_t)entries.size());
    memcpy(trailer + TRAILER_MAGIC_AT, kPackageMagic, MAGIC_SIZE);
    memcpy(trailer + TRAILER_VERSION_AT, kFormatVersion, FORMAT_VERSION_SIZE);
    // Equals stubSize + packageSize + fillSize, a multiple of endAlignment.
    plan->totalSize = position + directorySize + TRAILER_SIZE;
    return 1;
}

void WriteCodePageRecord(unsigned char *header, unsigned codePage)
{
    unsigned char *record = header + HEADER_VERSION_AT + VERSION_CODE_PAGE_RECORD_AT;
    WriteLe32(record + CODE_PAGE_RECORD_TAG_AT, CODE_PAGE_RECORD_TAG);
    WriteLe32(record + CODE_PAGE_RECORD_NUMBER_AT, (int32_t)codePage);
}

std::string EncodeDirectory(const std::vector<WriterEntry> &entries, const std::vector<int32_t> &dataOffsets)
{
    std::string directory;
    // Only as many records are written as both vectors cover, so a short offset list yields a
    // short directory rather than a read past its end.
    for (size_t i = 0; i < entries.size() && i < dataOffsets.size(); i++) {
        const WriterEntry &entry = entries[i];
        std::string record(DIRECTORY_ENTRY_FIXED_SIZE + entry.name.size(), '\0');
        unsigned char *fields = (unsigned char *)&record[0];
        // The reserved fields follow the variable-length name, so their offsets are taken from the
        // name's end rather than from the record's start.
        unsigned char *afterName = fields + entry.name.size();
        WriteLe32(fields + ENTRY_CATEGORY_AT, entry.category);
        WriteLe32(fields + ENTRY_DATA_OFFSET_AT, dataOffsets[i]);
        WriteLe32(fields + ENTRY_DATA_SIZE_AT, (int32_t)entry.size);
        WriteLe32(fields + ENTRY_NAME_LENGTH_AT, (int32_t)entry.name.size());
        memcpy(fields + ENTRY_NAME_AT, entry.name.data(), entry.name.size());
        const EntryKindRow *kind = EntryKindRowOf(entry.kind);
        // A kind without a checksum stores zero here even when entry.checksum is set.
        WriteLe32(afterName + ENTRY_RESERVED0_AFTER_NAME_AT, kind->checksummed ? (int32_t)entry.checksum : 0);
        WriteLe32(afterName + ENTRY_RESERVED1_AFTER_NAME_AT, kind->tag);
        directory += record;
    }
    return directory;
}
