// Recognises the installer program by its file header and its resources, read with every position checked.
#include "stub_check.h"

#include <string.h>
#include <vector>
#include "folder_access.h"
#include "../src/portable/entry_stream.h"
#include "../src/portable/executable_header.h"
#include "../src/portable/package_format.h"

#define MAX_RESOURCE_SECTION (64 << 20)    // far above any installer's; a larger claim is a damaged header
#define MARK_SEARCH_PIECE (1 << 16)        // bytes of the stub read at a time when looking for a mark

static const char kInstallerDialog[] = "INSTALLER";

static uint32_t Le32(const unsigned char *p)
{
    return (uint32_t)ReadLe32(p);
}

// The entries of the resource directory at position in section: id or name position, and data or subdirectory
// position. 0 when the directory does not fit in the section.
static int ResourceEntries(const std::vector<unsigned char> &section, uint32_t position,
                           std::vector<std::pair<uint32_t, uint32_t>> *entries)
{
    if ((uint64_t)position + RESOURCE_DIRECTORY_SIZE > section.size()) return 0;
    const unsigned char *directory = &section[position];
    uint64_t count = (uint64_t)ReadLe16(directory + RESOURCE_NAMED_COUNT_AT) + ReadLe16(directory + RESOURCE_ID_COUNT_AT);
    uint64_t first = (uint64_t)position + RESOURCE_DIRECTORY_SIZE;
    if (first + count * RESOURCE_ENTRY_SIZE > section.size()) return 0;
    entries->clear();
    for (uint64_t i = 0; i < count; i++) {
        const unsigned char *entry = &section[first + i * RESOURCE_ENTRY_SIZE];
        entries->push_back({Le32(entry), Le32(entry + 4)});
    }
    return 1;
}

// 1 when the resource name at position (a 16-bit length, then UTF-16 characters) is the ASCII text wanted.
static int ResourceNameIs(const std::vector<unsigned char> &section, uint32_t position, const char *wanted)
{
    size_t length = strlen(wanted);
    if ((uint64_t)position + 2 + 2 * (uint64_t)length > section.size()) return 0;
    if (ReadLe16(&section[position]) != length) return 0;
    for (size_t i = 0; i < length; i++)
        if (ReadLe16(&section[position + 2 + 2 * i]) != (unsigned char)wanted[i]) return 0;
    return 1;
}

// 1 when the resources hold a dialog named INSTALLER.
static int HoldsInstallerDialog(const std::vector<unsigned char> &section)
{
    std::vector<std::pair<uint32_t, uint32_t>> types, names;
    if (!ResourceEntries(section, 0, &types)) return 0;
    for (const auto &type : types) {
        if (type.first != RESOURCE_TYPE_DIALOG || !(type.second & RESOURCE_HIGH_BIT)) continue;
        if (!ResourceEntries(section, type.second & ~RESOURCE_HIGH_BIT, &names)) return 0;
        for (const auto &name : names)
            if ((name.first & RESOURCE_HIGH_BIT) && ResourceNameIs(section, name.first & ~RESOURCE_HIGH_BIT, kInstallerDialog))
                return 1;
    }
    return 0;
}

std::string StubProblem(FILE *stream, bool *is64Bit)
{
    const std::string notAProgram = "it is not a Windows program";
    ExecutableHeader header;
    if (!ReadExecutableHeader(stream, &header)) return notAProgram;
    // A stub is a whole program: its optional header, which the reader of a setup file needs only in part, lies in
    // the file.
    unsigned char lastByte;
    if (!ReadAt(stream, header.optionalHeader + header.optionalSize - 1, &lastByte, 1)) return notAProgram;
    *is64Bit = header.is64Bit != 0;
    uint32_t position = 0, size = 0;
    if (ReadDataDirectory(stream, &header, PE_SECURITY_DIRECTORY_INDEX, &position, &size))
        return "it is signed; a signature over the stub breaks when the package is appended: pack the unsigned "
               "installer, then sign the setup file";
    if (!ReadDataDirectory(stream, &header, PE_RESOURCE_DIRECTORY_INDEX, &position, &size))
        return "it carries no resources: it is not the installer";
    // The section that holds the resources, by their relative position.
    for (uint16_t i = 0; i < header.sectionCount; i++) {
        ExecutableSection section;
        if (!ReadSectionHeader(stream, &header, i, &section)) return notAProgram;
        uint32_t start = section.virtualAddress;
        uint32_t extent = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
        if (position < start || position - start >= extent) continue;
        uint32_t within = position - start;
        if (section.rawSize <= within || section.rawSize - within > MAX_RESOURCE_SECTION) break;
        std::vector<unsigned char> resources(section.rawSize - within);
        if (!ReadAt(stream, (int64_t)section.rawPosition + within, resources.data(), resources.size())) break;
        return HoldsInstallerDialog(resources) ? std::string() : "its resources hold no dialog INSTALLER: it is not the installer";
    }
    return "its resources cannot be read: it is not the installer";
}

int StubHoldsMark(FILE *stream, const char *mark)
{
    const size_t markLength = strlen(mark);
    if (markLength == 0 || fseek(stream, 0, SEEK_SET) != 0) return 0;
    // Each piece starts with the last markLength - 1 bytes of the one before, so a mark across two is found.
    std::vector<char> piece(MARK_SEARCH_PIECE + markLength);
    size_t kept = 0;
    size_t got;
    while ((got = fread(&piece[kept], 1, MARK_SEARCH_PIECE, stream)) > 0) {
        size_t filled = kept + got;
        for (size_t at = 0; at + markLength <= filled; at++)
            if (memcmp(&piece[at], mark, markLength) == 0) return 1;
        kept = filled < markLength - 1 ? filled : markLength - 1;
        memmove(&piece[0], &piece[filled - kept], kept);
    }
    return 0;
}

std::string StubDescription(const std::string &path)
{
    std::string reason;
    FILE *stream = OpenRegularFile(path, &reason);
    if (stream == NULL) return "cannot be read: " + reason;
    bool is64Bit = false;
    std::string problem = StubProblem(stream, &is64Bit);
    std::string description;
    if (!problem.empty())
        description = "not an installer pxpack can use: " + problem;
    else if (StubHoldsMark(stream, EntryKindRowOf(EntryKindLzmaChained)->readersMark))
        description = std::string(is64Bit ? "64-bit" : "32-bit") +
                      "; reads entries stored as they are, deflated ones (--compress) and LZMA ones (--compress=lzma), "
                      "chained or not";
    else if (StubHoldsMark(stream, EntryKindRowOf(EntryKindLzma)->readersMark))
        description = std::string(is64Bit ? "64-bit" : "32-bit") +
                      "; an earlier installer: reads entries stored as they are, deflated ones (--compress) and LZMA "
                      "ones, not LZMA chains (--compress=lzma needs --no-chains)";
    else if (StubHoldsMark(stream, EntryKindRowOf(EntryKindDeflated)->readersMark))
        description = std::string(is64Bit ? "64-bit" : "32-bit") +
                      "; an earlier installer: reads entries stored as they are and deflated ones (--compress), not "
                      "LZMA ones";
    else
        description = std::string(is64Bit ? "64-bit" : "32-bit") +
                      "; an earlier installer: reads entries stored as they are, not deflated ones";
    fclose(stream);
    return description;
}
