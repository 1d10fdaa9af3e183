// LZMA chains: entries that liblzma coded as one stream decode, one after another with one state or each alone, to
// the files liblzma gives; every way an entry can lie is refused, and a damaged entry ends its chain and only its chain.
#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "lzma_chains.h"
#include "src/portable/entry_crc32.h"
#include "src/portable/lzma_chain.h"

namespace {

const std::vector<ChainFixture> &LiblzmaChains()
{
    static const std::vector<ChainFixture> chains = ReadChainFixtures(PX_LZMA_CHAINS_PATH);
    return chains;
}

// The chains' entries one after another in a file, with their records.
struct ChainedFile {
    std::string bytes;
    std::vector<EntryRecord> records;
    std::vector<std::string> files;
};

ChainedFile LayOut(const std::vector<ChainFixture> &chains)
{
    ChainedFile laid;
    for (const ChainFixture &chain : chains)
        for (const ChainedFixtureEntry &entry : chain.entries) {
            std::string bytes = ChainedEntryBytes(chain, entry);
            EntryRecord record;
            memset(&record, 0, sizeof record);
            record.dataOffset = (int32_t)laid.bytes.size();
            record.dataSize = (int32_t)bytes.size();
            record.reserved0 = (int32_t)EntryCrc32(0, (const unsigned char *)entry.file.data(), entry.file.size());
            record.reserved1 = chain.filtered ? ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32
                                              : ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32;
            laid.bytes += bytes;
            laid.records.push_back(record);
            laid.files.push_back(entry.file);
        }
    return laid;
}


typedef ReceivedPieces ChainReceived;
const EntryPieceReceiver ReceiveChained = ReceivePiece;

// The results of the records streamed in order through one state, as letters: S streamed, D damaged, W wrong size,
// P properties refused, C checksum mismatch, B chain broken, U unreadable, N not taken on, M no memory, X nothing to
// stream, ? any other.
std::string StreamInOrder(const ChainedFile &laid, size_t bufferSize, std::vector<ChainReceived> *received)
{
    ScratchFileStream source(laid.bytes);
    std::vector<unsigned char> buffer(bufferSize);
    LzmaChain *chain = NewLzmaChain();
    EXPECT_NE(nullptr, chain);
    std::string results;
    received->resize(laid.records.size());
    for (size_t i = 0; chain != nullptr && i < laid.records.size(); i++) {
        int result = StreamChainedEntry(source.file(), laid.records.data(), (int32_t)laid.records.size(), (int32_t)i,
                                        chain, buffer.data(), buffer.size(), ReceiveChained, &(*received)[i]);
        const char *letters = "?SUNCXDWMPB";
        results += result >= EntryStreamed && result <= EntryChainBroken ? letters[result] : '?';
    }
    FreeLzmaChain(chain);
    return results;
}

// Every entry of every chain decodes to liblzma's file, in pieces no larger than the buffer's share for output, with
// buffers that make pieces of a few bytes and pieces of many chunks; and each entry alone, with a state that has
// decoded nothing (as --extract of one file), decodes its chain's earlier entries first.
TEST(LzmaChain, DecodesWhatLiblzmaCodedInOrderAndEachEntryAlone)
{
    ASSERT_EQ(3u, LiblzmaChains().size()) << "the chains liblzma coded cannot be read";
    ChainedFile laid = LayOut(LiblzmaChains());
    for (size_t bufferSize : {16u, 4096u, 1u << 20}) {
        std::vector<ChainReceived> received;
        EXPECT_EQ(std::string(laid.records.size(), 'S'), StreamInOrder(laid, bufferSize, &received)) << bufferSize;
        for (size_t i = 0; i < laid.records.size(); i++) {
            EXPECT_TRUE(received[i].bytes == laid.files[i]) << "entry " << i << ", buffer " << bufferSize;
            EXPECT_LE(received[i].largestPiece, bufferSize - bufferSize / 8) << i;
        }
    }
    ScratchFileStream source(laid.bytes);
    std::vector<unsigned char> buffer(1u << 16);
    for (size_t i = 0; i < laid.records.size(); i++) {
        LzmaChain *fresh = NewLzmaChain();
        ChainReceived alone;
        EXPECT_EQ(EntryStreamed, StreamChainedEntry(source.file(), laid.records.data(), (int32_t)laid.records.size(),
                                                    (int32_t)i, fresh, buffer.data(), buffer.size(), ReceiveChained,
                                                    &alone))
            << i;
        EXPECT_TRUE(alone.bytes == laid.files[i]) << i;
        FreeLzmaChain(fresh);
        // Without the records around it, an entry decodes only where it starts its chain.
        ChainReceived single;
        int streamed = StreamEntry(source.file(), &laid.records[i], buffer.data(), buffer.size(), ReceiveChained,
                                   &single);
        bool starts = (unsigned char)laid.bytes[(size_t)laid.records[i].dataOffset + LZMA_PREFIX_SIZE] == 0x01 ||
                      (unsigned char)laid.bytes[(size_t)laid.records[i].dataOffset + LZMA_PREFIX_SIZE] >= 0xE0;
        EXPECT_EQ(starts ? EntryStreamed : EntryStreamDamaged, streamed) << i;
    }
}

// An entry that is decoded without a receiver (a refused name) or whose receiver stops taking pieces (a full disk)
// still leaves the chain where the next entry needs it.
TEST(LzmaChain, AnEntryNotTakenOnKeepsTheChainGoing)
{
    ChainedFile laid = LayOut(LiblzmaChains());
    ASSERT_GE(laid.records.size(), 3u);
    ScratchFileStream source(laid.bytes);
    std::vector<unsigned char> buffer(4096);
    LzmaChain *chain = NewLzmaChain();
    int32_t count = (int32_t)laid.records.size();
    EXPECT_EQ(EntryStreamed, StreamChainedEntry(source.file(), laid.records.data(), count, 0, chain, buffer.data(),
                                                buffer.size(), NULL, NULL));
    ChainReceived refusing;
    refusing.refusePiece = 2;
    EXPECT_EQ(EntryNotTakenOn, StreamChainedEntry(source.file(), laid.records.data(), count, 1, chain, buffer.data(),
                                                  buffer.size(), ReceiveChained, &refusing));
    EXPECT_EQ(2u, refusing.pieces) << "no piece is handed on after the refused one";
    ChainReceived after;
    EXPECT_EQ(EntryStreamed, StreamChainedEntry(source.file(), laid.records.data(), count, 2, chain, buffer.data(),
                                                buffer.size(), ReceiveChained, &after));
    EXPECT_TRUE(after.bytes == laid.files[2]);
    FreeLzmaChain(chain);
}

// The lengths of an entry's chunks, read from their headers.
std::vector<size_t> ChunkLengths(const std::string &chunks)
{
    std::vector<size_t> lengths;
    for (size_t at = 0; at < chunks.size();) {
        unsigned control = (unsigned char)chunks[at];
        size_t first = (unsigned char)chunks[at + 1] << 8 | (unsigned char)chunks[at + 2];
        size_t second = control >= 0x80 ? ((unsigned char)chunks[at + 3] << 8 | (unsigned char)chunks[at + 4]) : 0;
        size_t length = control < 0x80 ? 3 + first + 1 : (control >= 0xC0 ? 6 : 5) + second + 1;
        lengths.push_back(length);
        at += length;
    }
    return lengths;
}

struct ChainRefusal {
    std::string what;
    std::function<void(std::vector<ChainFixture> &)> change;  // on the chains, before they are laid out
    std::function<void(ChainedFile &)> changeLaid;            // on the file and records, after
    std::string expected;                                      // the records' results in order (StreamInOrder)
};

void SetPrefixField(ChainedFile &laid, size_t entry, size_t at, uint32_t value)
{
    WriteLe32((unsigned char *)&laid.bytes[(size_t)laid.records[entry].dataOffset + at], (int32_t)value);
}

// The fixture's shape: the first chain's entries are a stored chunk that empties the dictionary; a stored chunk and an
// LZMA chunk that names the properties; an LZMA chunk that keeps the state. The second and the third chain start with
// an LZMA chunk that empties the dictionary, the third is filtered.
TEST(LzmaChain, RefusesEveryEntryThatLiesAndEndsOnlyItsChain)
{
    ASSERT_EQ(3u, LiblzmaChains().size());
    ASSERT_EQ(3u, LiblzmaChains()[0].entries.size());
    auto chunks = [](std::vector<ChainFixture> &c, size_t chain, size_t entry) -> std::string & {
        return c[chain].entries[entry].chunks;
    };
    auto none = [](ChainedFile &) {};
    auto unchanged = [](std::vector<ChainFixture> &) {};
    auto recording = [](size_t chain, size_t entry, uint32_t size) {
        return [=](std::vector<ChainFixture> &c) { c[chain].entries[entry].decodedSize = size; };
    };
    std::vector<ChainRefusal> cases = {
        {"intact", unchanged, none, "SSS SSS SSS"},
        {"an end chunk between the chunks of an entry",
         [&](std::vector<ChainFixture> &c) {
             std::string &bytes = chunks(c, 0, 1);
             bytes.insert(ChunkLengths(bytes)[0], 1, '\0');
         },
         none, "SDB SSS SSS"},
        {"an end chunk where an entry starts", [&](std::vector<ChainFixture> &c) { chunks(c, 0, 1).insert(0, 1, '\0'); },
         none, "SDB SSS SSS"},
        {"a dictionary emptied inside an entry",
         [&](std::vector<ChainFixture> &c) {
             std::string &bytes = chunks(c, 0, 1);
             bytes[ChunkLengths(bytes)[0]] = (char)((unsigned char)bytes[ChunkLengths(bytes)[0]] | 0xE0);
         },
         none, "SDB SSS SSS"},
        {"a chunk that names properties other than the prefix's",
         [&](std::vector<ChainFixture> &c) {
             std::string &bytes = chunks(c, 0, 1);
             bytes[ChunkLengths(bytes)[0] + 5] = (char)94;
         },
         none, "SDB SSS SSS"},
        {"a later entry that names other properties",
         unchanged, [](ChainedFile &f) { f.bytes[(size_t)f.records[2].dataOffset + LZMA_PROPERTIES_AT] = (char)94; },
         "SSD SSS SSS"},
        {"a later entry that names another dictionary", unchanged,
         [](ChainedFile &f) { SetPrefixField(f, 2, LZMA_DICTIONARY_AT, 2u << 20); }, "SSD SSS SSS"},
        {"a chain whose first chunk keeps the dictionary after another chain",
         [&](std::vector<ChainFixture> &c) { chunks(c, 1, 0)[0] = (char)((unsigned char)chunks(c, 1, 0)[0] & ~0x20); },
         none, "SSS DBB SSS"},
        {"a chain whose first chunk keeps the dictionary, first in the file",
         [&](std::vector<ChainFixture> &c) { chunks(c, 0, 0)[0] = LZMA_CHUNK_STORED; }, none, "DBB SSS SSS"},
        {"a stored chunk beyond the entry's bytes", [&](std::vector<ChainFixture> &c) { chunks(c, 0, 0).pop_back(); },
         none, "DBB SSS SSS"},
        {"an LZMA chunk beyond the entry's bytes", [&](std::vector<ChainFixture> &c) { chunks(c, 0, 2).pop_back(); },
         none, "SSD SSS SSS"},
        {"bytes after the last chunk", [&](std::vector<ChainFixture> &c) { chunks(c, 0, 2) += "x"; }, none,
         "SSD SSS SSS"},
        {"a packed size one byte short",
         [&](std::vector<ChainFixture> &c) { chunks(c, 0, 2)[4] = (char)((unsigned char)chunks(c, 0, 2)[4] - 1); },
         none, "SSD SSS SSS"},
        {"an unpacked size one byte short",
         [&](std::vector<ChainFixture> &c) {
             chunks(c, 0, 2)[2] = (char)((unsigned char)chunks(c, 0, 2)[2] - 1);
             c[0].entries[2].decodedSize--;
         },
         none, "SSD SSS SSS"},
        {"an unpacked size one byte long",
         [&](std::vector<ChainFixture> &c) { chunks(c, 0, 2)[2] = (char)((unsigned char)chunks(c, 0, 2)[2] + 1); },
         none, "SSW SSS SSS"},
        {"recorded one byte short", recording(1, 1, LiblzmaChains()[1].entries[1].decodedSize - 1), none,
         "SSS SWB SSS"},
        {"recorded one byte long", recording(1, 1, LiblzmaChains()[1].entries[1].decodedSize + 1), none,
         "SSS SWB SSS"},
        {"recorded size 0", recording(2, 0, 0), none, "SSS SSS WBB"},
        {"a bomb: recorded 2 GiB less one", recording(2, 0, 0x7FFFFFFFu), none, "SSS SSS WBB"},
        {"recorded 2 GiB", recording(2, 0, 0x80000000u), none, "SSS SSS WBB"},
        {"a lying dictionary: 4 KiB named, reached back further",
         [](std::vector<ChainFixture> &c) { c[0].dictionary = LZMA_MIN_DICTIONARY_SIZE; }, none, "SDB SSS SSS"},
        {"properties the installer does not decode", unchanged,
         [](ChainedFile &f) { f.bytes[(size_t)f.records[3].dataOffset + LZMA_PROPERTIES_AT] = (char)((0 * 5 + 1) * 9 + 4); },
         "SSS PBB SSS"},
        {"a CRC-32 that is not the file's", unchanged, [](ChainedFile &f) { f.records[7].reserved0 ^= 1; },
         "SSS SSS SCB"},
        {"the file cut inside the last entry", unchanged, [](ChainedFile &f) { f.bytes.resize(f.bytes.size() - 100); },
         "SSS SSS SSU"},
    };
    for (unsigned control : {0x00u, 0x03u, 0x10u, 0x7Fu})
        cases.push_back({"control " + std::to_string(control) + " where an entry starts",
                         [&, control](std::vector<ChainFixture> &c) { chunks(c, 0, 1)[0] = (char)control; }, none,
                         "SDB SSS SSS"});
    for (const ChainRefusal &c : cases) {
        std::vector<ChainFixture> chains = LiblzmaChains();
        c.change(chains);
        ChainedFile laid = LayOut(chains);
        c.changeLaid(laid);
        std::vector<ChainReceived> received;
        std::string expected = c.expected;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(expected, StreamInOrder(laid, 4096, &received)) << c.what;
        for (size_t i = 0; i < received.size(); i++) {
            uint32_t recorded = (uint32_t)ReadLe32((const unsigned char *)&laid.bytes[(size_t)laid.records[i].dataOffset]);
            EXPECT_LE(received[i].bytes.size(), (size_t)recorded) << c.what << ", entry " << i;
            if (expected[i] == 'B') {
                EXPECT_EQ(0u, received[i].pieces) << c.what << ", entry " << i;
            }
        }
    }
}

} // namespace
