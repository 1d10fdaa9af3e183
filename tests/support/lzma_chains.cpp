// Reading the chains that liblzma coded, and setup files made of them.
#include "lzma_chains.h"

#include <stdio.h>
#include "src/portable/entry_crc32.h"
#include "tools/entry_lzma_chain.h"

namespace {

// Holds a reference to bytes, which must outlive the reader. Once ok is false, every later read
// returns 0 or empty and at no longer moves.
struct FixtureReader {
    const std::string &bytes;
    size_t at;
    bool ok;
    uint32_t Number(size_t size)
    {
        uint32_t value = 0;
        // Tested as the remaining length, so a huge size cannot overflow at plus size; at never
        // passes bytes.size().
        if (bytes.size() - at < size) ok = false;
        // Little-endian: bytes 01 02 read with size 2 give 0x0201.
        for (size_t i = 0; ok && i < size; i++) value |= (uint32_t)(unsigned char)bytes[at + i] << (8 * i);
        if (ok) at += size;
        return value;
    }
    std::string Bytes(size_t size)
    {
        if (bytes.size() - at < size) ok = false;
        std::string taken = ok ? bytes.substr(at, size) : std::string();
        if (ok) at += size;
        return taken;
    }
};

// A setup file of the stored bytes, each entry then given the CRC-32 of its file and its tag: the writer knows no
// chains.
std::string TaggedImage(const std::string &stub, const std::vector<FixtureFile> &files,
                        const std::vector<FixtureFile> &stored, const std::vector<int32_t> &tags)
{
    // Built with checksums but from the stored bytes, so the CRC and tag fields are overwritten
    // below. An empty image (the build failed) skips the loop.
    std::string image = BuildPackageImage(stub, "Chains", "1.0", stored, nullptr, WithChecksums);
    for (size_t i = 0; !image.empty() && i < files.size(); i++) {
        uint32_t crc = EntryCrc32(0, (const unsigned char *)files[i].data.data(), files[i].data.size());
        // Field 0 gets the CRC-32 of the original file, not of its stored bytes, and field 1 gets
        // the tag; files, stored and tags share one index per entry.
        PatchLe32(image, ReservedFieldOffset(image, (int)i, 0), (int32_t)crc);
        PatchLe32(image, ReservedFieldOffset(image, (int)i, 1), tags[i]);
    }
    return image;
}

} // namespace

std::vector<ChainFixture> ReadChainFixtures(const std::string &path)
{
    std::string bytes;
    std::string windowsPath = path;
#ifdef _WIN32
    // Same rewriting as WindowsPathOf: "/a/b" becomes "Z:\a\b", done only when built for Windows.
    if (!windowsPath.empty() && windowsPath[0] == '/') {
        windowsPath = "Z:" + windowsPath;
        for (char &c : windowsPath)
            if (c == '/') c = '\\';
    }
#endif
    FILE *file = fopen(windowsPath.c_str(), "rb");
    if (file == NULL) return {};
    char piece[1 << 16];
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, got);
    fclose(file);
    FixtureReader reader = {bytes, 0, true};
    // The layout is: chain count (4 bytes); per chain, name length (1) and name, dictionary (4),
    // properties (1), filtered flag (1), entry count (4); per entry, decoded size (4), chunk
    // length (4) and chunks, file length (4) and file.
    std::vector<ChainFixture> chains(reader.Number(4));
    for (ChainFixture &chain : chains) {
        chain.name = reader.Bytes(reader.Number(1));
        chain.dictionary = reader.Number(4);
        chain.properties = (unsigned char)reader.Number(1);
        chain.filtered = reader.Number(1) != 0;
        // A count is taken only while reading still succeeds, so a failed read sizes the entries
        // to 0.
        chain.entries.resize(reader.ok ? reader.Number(4) : 0);
        for (ChainedFixtureEntry &entry : chain.entries) {
            entry.decodedSize = reader.Number(4);
            entry.chunks = reader.Bytes(reader.Number(4));
            entry.file = reader.Bytes(reader.Number(4));
            if (!reader.ok) break;
        }
        if (!reader.ok) break;
    }
    // Any short read, or bytes left over after the last chain, makes the whole fixture file count
    // as unreadable.
    if (!reader.ok || reader.at != bytes.size()) return {};
    return chains;
}

std::string ChainedEntryBytes(const ChainFixture &chain, const ChainedFixtureEntry &entry)
{
    unsigned char prefix[LZMA_PREFIX_SIZE];
    // The prefix carries the decoded size, the chain's properties byte and its dictionary size;
    // the entry's coded chunks follow.
    WriteLe32(prefix + LZMA_SIZE_AT, (int32_t)entry.decodedSize);
    prefix[LZMA_PROPERTIES_AT] = chain.properties;
    WriteLe32(prefix + LZMA_DICTIONARY_AT, (int32_t)chain.dictionary);
    return std::string((const char *)prefix, sizeof prefix) + entry.chunks;
}

std::vector<FixtureFile> ChainedFixtureFiles(const std::vector<ChainFixture> &chains)
{
    std::vector<FixtureFile> files;
    for (size_t c = 0; c < chains.size(); c++)
        for (size_t e = 0; e < chains[c].entries.size(); e++)
            files.push_back({1, "c" + std::to_string(c) + "e" + std::to_string(e) + ".dll", chains[c].entries[e].file});
    return files;
}

std::string ChainedPackageImage(const std::string &stub, const std::vector<ChainFixture> &chains)
{
    // Written as stored entries of the chained bytes, then tagged.
    std::vector<FixtureFile> files = ChainedFixtureFiles(chains);
    std::vector<FixtureFile> stored = files;
    std::vector<int32_t> tags;
    size_t at = 0;
    // Walks chains and entries in the same order as ChainedFixtureFiles, so stored[at] is the file
    // that entry decodes to.
    for (const ChainFixture &chain : chains)
        for (const ChainedFixtureEntry &entry : chain.entries) {
            stored[at++].data = ChainedEntryBytes(chain, entry);
            tags.push_back(chain.filtered ? ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32
                                          : ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32);
        }
    return TaggedImage(stub, files, stored, tags);
}

std::string BuiltChainsImage(const std::string &stub, const std::vector<FixtureFile> &files,
                             const std::vector<BuiltChain> &chains)
{
    std::vector<FixtureFile> stored = files;
    // Entries outside every span keep their own bytes and the plain CRC-32 tag.
    std::vector<int32_t> tags(files.size(), ENTRY_CHECKSUM_TAG_CRC32);
    for (const BuiltChain &span : chains) {
        std::vector<std::string> parts, entries;
        for (size_t k = 0; k < span.count; k++) {
            uint64_t conversions = 0;
            const std::string &file = files[span.first + k].data;
            // A filtered span codes the x86-filtered bytes; the count of conversions is not used.
            parts.push_back(span.filtered ? X86FilteredBytes(file, &conversions) : file);
        }
        // One coded entry per part of the span; if the coder fails, the whole image is empty.
        if (!LzmaChainEntries(parts, &entries)) return std::string();
        for (size_t k = 0; k < span.count; k++) {
            stored[span.first + k].data = entries[k];
            tags[span.first + k] =
                span.filtered ? ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32 : ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32;
        }
    }
    return TaggedImage(stub, files, stored, tags);
}
