// Writes the seed corpora of the fuzz targets: small packages made by the package writer, entries to stream, names.
#include <stdio.h>
#include <string>
#include <vector>

#include "portable/entry_stream.h"
#include "portable/executable_header.h"
#include "portable/package_format.h"
#include "entry_deflate.h"
#include "entry_lzma.h"
#include "package_image.h"

static int WriteSeed(const std::string &folder, const std::string &name, const std::string &bytes)
{
    std::string path = folder + "/" + name;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == NULL) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 0;
    }
    int ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = (fclose(file) == 0) && ok;
    if (!ok) fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

static std::string Package(const std::vector<FixtureFile> &files, FixtureChecksums checksums = WithoutChecksums)
{
    return BuildPackageImage(std::string("MZ stub\0\0", 9), "SEED PLUGINS", "1.2", files, nullptr, checksums);
}

// Text of words drawn from a few, so that deflate makes dynamic blocks of it, as it does of real files.
static std::string WordText(size_t size)
{
    static const char *const kWords[] = {"filter ", "plug-in ", "colour ", "layer ", "the ", "of ", "image ",
                                         "viewer ", "brush ", "mask ", "\r\n", "Pexolan ", "scale ", "blur "};
    std::string text;
    uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    text.resize(size);
    return text;
}

// Bytes that deflate cannot shrink: it stores them in a block of their own.
static std::string NoiseBytes(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 777;
    for (char &c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = (char)(state >> 24);
    }
    return bytes;
}

// Bytes like x86 code: calls to a few functions between runs of other opcodes, which the x86 branch filter rewrites.
static std::string CallBytes(size_t size)
{
    std::string bytes;
    uint32_t state = 4242;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        uint32_t relative = ((state >> 16) % 8) * 256 - ((uint32_t)bytes.size() + 5);
        bytes += (char)0xE8;
        for (int i = 0; i < 4; i++) bytes += (char)(relative >> (8 * i));
        bytes += std::string(1 + (state >> 8) % 6, (char)0x90);
    }
    bytes.resize(size);
    return bytes;
}

// Compressed packages, every entry deflated or as pxpack --compress builds them, and each fault of a deflated
// entry that the streaming must refuse, made in the first entry; then LZMA packages and their own faults.
static int WriteCompressedReaderSeeds(const std::string &folder)
{
    const std::string filter = WordText(2000);
    const std::vector<FixtureFile> files = {
        {5, "filter.8bf", filter},
        {2, "filter.chm", "help"},
        {1, "readme.txt", WordText(700)},
    };
    std::string deflated = Package(files, WithDeflatedEntries);
    int ok = WriteSeed(folder, "compressed_every_entry.bin", deflated);
    ok &= WriteSeed(folder, "compressed_build.bin", Package(files, AsCompressedBuild));

    size_t stored = EntryDataPosition(deflated, 0);
    size_t sizeField = DirectoryRecordOffset(deflated, 0) + ENTRY_DATA_SIZE_AT;
    int32_t dataSize = ReadLe32((const unsigned char *)&deflated[sizeField]);
    std::string image = deflated;
    image[stored + DEFLATED_STREAM_AT + (size_t)(dataSize - DEFLATED_STREAM_AT) / 2] ^= 0x21;
    ok &= WriteSeed(folder, "compressed_byte_changed.bin", image);
    image = deflated;
    PatchLe32(image, sizeField, dataSize - 1);
    ok &= WriteSeed(folder, "compressed_stream_cut_short.bin", image);
    // The next entry's first bytes follow the stream.
    image = deflated;
    PatchLe32(image, sizeField, dataSize + 2);
    ok &= WriteSeed(folder, "compressed_trailing_bytes.bin", image);
    const struct {
        const char *file;
        uint32_t recorded;
    } recordedSizes[] = {
        {"compressed_recorded_too_small.bin", (uint32_t)filter.size() - 1},
        {"compressed_recorded_too_large.bin", (uint32_t)filter.size() + 1},
        {"compressed_recorded_zero.bin", 0},
        {"compressed_recorded_2_gib.bin", (uint32_t)MAX_ENTRY_SIZE + 1},
    };
    for (const auto &recordedSize : recordedSizes) {
        image = deflated;
        PatchLe32(image, stored + DEFLATED_SIZE_AT, (int32_t)recordedSize.recorded);
        ok &= WriteSeed(folder, recordedSize.file, image);
    }
    // A bomb: 4 MiB of zeros in about 4 KiB, recording 64 KiB.
    image = Package({{5, "bomb.8bf", std::string(4u << 20, '\0')}, {1, "readme.txt", WordText(300)}},
                    WithDeflatedEntries);
    PatchLe32(image, EntryDataPosition(image, 0) + DEFLATED_SIZE_AT, 64 << 10);
    ok &= WriteSeed(folder, "compressed_bomb.bin", image);
    // The same with LZMA entries: every entry, as pxpack --compress=lzma builds them, a bomb and a lying dictionary.
    ok &= WriteSeed(folder, "lzma_every_entry.bin", Package(files, WithLzmaEntries));
    ok &= WriteSeed(folder, "lzma_build.bin", Package(files, AsLzmaBuild));
    image = Package({{5, "bomb.8bf", std::string(4u << 20, '\0')}, {1, "readme.txt", WordText(300)}}, WithLzmaEntries);
    PatchLe32(image, EntryDataPosition(image, 0) + LZMA_SIZE_AT, 64 << 10);
    ok &= WriteSeed(folder, "lzma_bomb.bin", image);
    std::string first = NoiseBytes(3000);
    image = Package({{5, "far.8bf", first + WordText(6000) + first}, {1, "readme.txt", WordText(300)}}, WithLzmaEntries);
    PatchLe32(image, EntryDataPosition(image, 0) + LZMA_DICTIONARY_AT, 4096);
    ok &= WriteSeed(folder, "lzma_lying_dictionary.bin", image);
    // And through the x86 branch filter, with code-like bytes among the files.
    std::vector<FixtureFile> code = files;
    code.push_back({3, "calls.dll", CallBytes(4000)});
    ok &= WriteSeed(folder, "lzma_x86_every_entry.bin", Package(code, WithX86FilteredEntries));
    ok &= WriteSeed(folder, "lzma_x86_build.bin", Package(code, AsLzmaBuild));
    return ok;
}

static int WriteReaderSeeds(const std::string &folder)
{
    std::vector<FixtureFile> few = {
        {5, "filter.8bf", "8BF bytes"},
        {2, "filter.chm", "help"},
        {1, "readme.txt", "read me\r\n"},
    };
    std::vector<FixtureFile> everyCategory;
    for (int32_t code = 0; code <= 6; code++)
        everyCategory.push_back({code, "file" + std::to_string(code) + ".dat", std::string(1 + code, (char)('a' + code))});
    everyCategory.push_back({-1, "negative.dat", "n"});

    std::string wellFormed = Package(few);
    int ok = 1;
    ok &= WriteSeed(folder, "well_formed.bin", wellFormed);
    ok &= WriteSeed(folder, "every_category.bin", Package(everyCategory));
    ok &= WriteSeed(folder, "name_lengths_0_and_259.bin",
                    Package({{1, "", "empty name"}, {3, std::string(MAX_NAME_LENGTH, 'n'), "longest name"}}));
    ok &= WriteSeed(folder, "sub_folder_name.bin", Package({{3, "Filters\\blur.8bf", "x"}, {0, "../up.lng", "y"}}));
    // A package that records code page 932 and holds a name outside ASCII ("日本.dll" in that code page).
    ok &= WriteSeed(folder, "code_page_record.bin",
                    BuildPackageImage(std::string("MZ stub\0\0", 9), "SEED PLUGINS", "1.2",
                                      {{3, "\x93\xFA\x96\x7B.dll", "x"}, {1, "readme.txt", "r"}}, nullptr,
                                      WithChecksums, 1, 932));
    std::string sizes = Package({{1, "empty.txt", ""}, {1, "full.txt", "z"}});
    ok &= WriteSeed(folder, "zero_size.bin", sizes);
    PatchLe32(sizes, DirectoryRecordOffset(sizes, 1) + ENTRY_DATA_SIZE_AT, -5);
    ok &= WriteSeed(folder, "negative_size.bin", sizes);

    std::string image = wellFormed;
    PatchBytes(image, TrailerFieldOffset(image, TRAILER_VERSION_AT), "1.1");
    ok &= WriteSeed(folder, "wrong_version.bin", image);
    image = wellFormed;
    PatchBytes(image, TrailerFieldOffset(image, TRAILER_MAGIC_AT), "ZZZ");
    ok &= WriteSeed(folder, "other_magic.bin", image);
    image = wellFormed;
    PatchLe32(image, TrailerFieldOffset(image, TRAILER_ENTRY_COUNT_AT), 0);
    ok &= WriteSeed(folder, "entry_count_0.bin", image);
    image = wellFormed;
    PatchLe32(image, TrailerFieldOffset(image, TRAILER_ENTRY_COUNT_AT), -3);
    ok &= WriteSeed(folder, "entry_count_negative.bin", image);
    image = wellFormed;
    PatchLe32(image, TrailerFieldOffset(image, TRAILER_ENTRY_COUNT_AT), 4);
    ok &= WriteSeed(folder, "entry_count_past_directory.bin", image);
    image = wellFormed;
    PatchLe32(image, (size_t)ReadLe32((const unsigned char *)&image[TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT)]), 9);
    ok &= WriteSeed(folder, "file_count_above_entry_count.bin", image);
    image = wellFormed;
    PatchLe32(image, DirectoryRecordOffset(image, 1) + ENTRY_NAME_LENGTH_AT, 260);
    ok &= WriteSeed(folder, "name_length_260.bin", image);
    image = wellFormed;
    PatchLe32(image, DirectoryRecordOffset(image, 2) + ENTRY_DATA_SIZE_AT, 0x7FFFFFFF);
    ok &= WriteSeed(folder, "data_size_past_end.bin", image);
    image = wellFormed;
    PatchLe32(image, DirectoryRecordOffset(image, 0) + ENTRY_DATA_OFFSET_AT, -100);
    ok &= WriteSeed(folder, "data_offset_negative.bin", image);
    image = wellFormed;
    PatchLe32(image, TrailerFieldOffset(image, TRAILER_HEADER_OFFSET_AT), (int32_t)image.size() - 100);
    ok &= WriteSeed(folder, "header_past_end.bin", image);
    std::string checksummed = Package(few, WithChecksums);
    ok &= WriteSeed(folder, "checksummed.bin", checksummed);
    image = checksummed;
    image[EntryDataPosition(image, 1)] ^= 1;
    ok &= WriteSeed(folder, "checksum_mismatch.bin", image);
    image = checksummed;
    PatchLe32(image, ReservedFieldOffset(image, 0, 1), 1);
    ok &= WriteSeed(folder, "checksum_stray_tag.bin", image);
    ok &= WriteSeed(folder, "trailer_only_zeros.bin", std::string(TRAILER_SIZE, '\0'));

    // Signed setup files: the file header names a certificate table after the package, with or without padding.
    const size_t kTableSize = 16;
    std::string program = BuildPackageImage(ProgramHeaderStub(512, PE32_OPTIONAL_MAGIC), "SEED PLUGINS", "1.2", few);
    ok &= WriteSeed(folder, "program_header_unsigned.bin", program);
    image = program;
    AppendCertificateTable(image, 0, kTableSize);
    ok &= WriteSeed(folder, "signed_pe32.bin", image);
    image = BuildPackageImage(ProgramHeaderStub(512, PE32_PLUS_OPTIONAL_MAGIC), "SEED PLUGINS", "1.2", few);
    AppendCertificateTable(image, 5, kTableSize);
    ok &= WriteSeed(folder, "signed_pe32_plus_padded.bin", image);
    image = program;
    // The last name runs through the trailer into the first byte of the table.
    size_t lastRecord = DirectoryRecordOffset(image, 2);
    PatchLe32(image, lastRecord + ENTRY_NAME_LENGTH_AT,
              ReadLe32((const unsigned char *)&image[lastRecord + ENTRY_NAME_LENGTH_AT]) + TRAILER_SIZE + 1);
    AppendCertificateTable(image, 0, kTableSize);
    ok &= WriteSeed(folder, "signed_name_into_table.bin", image);
    ok &= WriteSeed(folder, "shorter_than_trailer.bin", "KDZ1.0");
    return ok & WriteCompressedReaderSeeds(folder);
}

// The control bytes of a stream seed: dataOffset, dataSize, reserved0, a tag byte, the refused piece, the buffer size
// less one (see entry_stream_fuzz.cpp).
static std::string StreamControl(int32_t dataOffset, int32_t dataSize, uint32_t crc, char tagByte,
                                 unsigned char refusePiece, unsigned char bufferLessOne)
{
    std::string control(15, '\0');
    PatchLe32(control, 0, dataOffset);
    PatchLe32(control, 4, dataSize);
    PatchLe32(control, 8, (int32_t)crc);
    control[12] = tagByte;
    control[13] = (char)refusePiece;
    control[14] = (char)bufferLessOne;
    return control;
}

// How one kind of compressed entry is made and marked, for its stream seeds.
struct CompressionKind {
    const char *name;      // leads each seed's file name
    char tagByte;          // the control byte that picks its tag
    std::string (*make)(const std::string &bytes);
    size_t streamAt;       // where the stream starts after the prefix
    std::string (*sample)(size_t size); // the bytes of most seeds
};

static std::string LzmaSeedEntry(const std::string &bytes)
{
    return LzmaEntry(bytes);
}

static std::string X86FilteredSeedEntry(const std::string &bytes)
{
    return LzmaEntry(bytes, true, true);
}

// Compressed entries to stream, intact and with each fault the streaming must refuse: the file is a few bytes, the
// entry's stored bytes (the prefix, then the stream) and a tail.
static int WriteCompressedStreamSeeds(const std::string &folder, const CompressionKind &kind)
{
    const std::string words = kind.sample(3000);
    const std::string noise = NoiseBytes(300);
    // A bomb: 8 MiB of zeros in a few KiB, recording a size far below what it would decode to.
    const std::string zeros(8u << 20, '\0');
    const int64_t asWritten = -1;
    struct CompressedSeed {
        const char *file;
        const std::string *original;
        int64_t recorded;        // the size written in the prefix, or asWritten
        int32_t dataSizeChange;  // added to the stored size in the record
        size_t cutFromFile;      // bytes cut from the end of the file, tail included
        bool byteChanged;        // a byte in the middle of the stream flipped
        bool rightChecksum;
        unsigned char refusePiece;
        unsigned char bufferLessOne;
    };
    const CompressedSeed seeds[] = {
        {"intact.bin", &words, asWritten, 0, 0, false, true, 0, 255},
        {"smallest_buffer.bin", &words, asWritten, 0, 0, false, true, 0, 1},
        {"stored_block.bin", &noise, asWritten, 0, 0, false, true, 0, 40},
        {"byte_changed.bin", &words, asWritten, 0, 0, true, true, 0, 255},
        {"checksum_mismatch.bin", &words, asWritten, 0, 0, false, false, 0, 100},
        {"stream_cut_short.bin", &words, asWritten, -1, 0, false, true, 0, 255},
        {"file_cut_short.bin", &words, asWritten, 0, 7, false, true, 0, 60},
        {"trailing_bytes.bin", &words, asWritten, 3, 0, false, true, 0, 255},
        {"recorded_too_small.bin", &words, (int64_t)words.size() - 1, 0, 0, false, true, 0, 255},
        {"recorded_too_large.bin", &words, (int64_t)words.size() + 1, 0, 0, false, true, 0, 255},
        {"recorded_zero.bin", &words, 0, 0, 0, false, true, 0, 255},
        {"recorded_largest.bin", &words, MAX_ENTRY_SIZE, 0, 0, false, true, 0, 255},
        {"recorded_2_gib.bin", &words, (int64_t)MAX_ENTRY_SIZE + 1, 0, 0, false, true, 0, 255},
        {"prefix_only.bin", &words, asWritten, -(int32_t)1000000, 0, false, true, 0, 255},
        {"receiver_refuses.bin", &words, asWritten, 0, 0, false, true, 4, 30},
        {"bomb.bin", &zeros, 64 << 10, 0, 0, false, true, 0, 255},
    };
    const std::string before = "abc";
    const std::string tail = "tail";
    int ok = 1;
    for (const CompressedSeed &seed : seeds) {
        std::string stored = kind.make(*seed.original);
        if (stored.empty()) return 0;
        if (seed.recorded != asWritten) PatchLe32(stored, DEFLATED_SIZE_AT, (int32_t)(uint32_t)seed.recorded);
        if (seed.byteChanged) stored[kind.streamAt + (stored.size() - kind.streamAt) / 2] ^= 0x21;
        int64_t dataSize = (int64_t)stored.size() + seed.dataSizeChange;
        if (dataSize < (int64_t)kind.streamAt) dataSize = (int64_t)kind.streamAt;
        std::string file = before + stored + tail;
        file.resize(file.size() - seed.cutFromFile);
        uint32_t crc = (uint32_t)crc32(0L, (const Bytef *)seed.original->data(), (uInt)seed.original->size());
        std::string control = StreamControl((int32_t)before.size(), (int32_t)dataSize, seed.rightChecksum ? crc : crc ^ 0x10u,
                                            kind.tagByte, seed.refusePiece, seed.bufferLessOne);
        ok &= WriteSeed(folder, std::string(kind.name) + "_" + seed.file, control + file);
    }
    return ok;
}

// The faults of an LZMA entry alone: settings the installer does not decode, a dictionary smaller than the stream
// reaches back, and a stream without its end mark.
static int WriteLzmaSettingSeeds(const std::string &folder, const CompressionKind &lzma)
{
    const std::string words = WordText(3000);
    const std::string first = NoiseBytes(5000);
    const std::string farRepeat = first + WordText(9000) + first;
    struct SettingSeed {
        const char *file;
        const std::string *original;
        int properties;       // the properties byte written, or -1 as the encoder wrote it
        uint32_t dictionary;  // the dictionary size written, or 0 as the encoder wrote it
        bool endMark;
    };
    const SettingSeed seeds[] = {
        {"lzma_dictionary_too_large.bin", &words, -1, (16u << 20) + 16, true},
        {"lzma_dictionary_too_small.bin", &words, -1, 4096 - 16, true},
        {"lzma_dictionary_odd.bin", &words, -1, 65537, true},
        {"lzma_literal_bits_too_many.bin", &words, (0 * 5 + 1) * 9 + 4, 0, true},
        {"lzma_properties_byte_too_large.bin", &words, 9 * 5 * 5, 0, true},
        {"lzma_lying_dictionary.bin", &farRepeat, -1, 4096, true},
        {"lzma_no_end_mark.bin", &words, -1, 0, false},
    };
    const std::string before = "abc";
    int ok = 1;
    for (const SettingSeed &seed : seeds) {
        std::string stored = LzmaEntry(*seed.original, seed.endMark);
        if (stored.empty()) return 0;
        if (seed.properties >= 0) stored[LZMA_PROPERTIES_AT] = (char)seed.properties;
        if (seed.dictionary != 0) PatchLe32(stored, LZMA_DICTIONARY_AT, (int32_t)seed.dictionary);
        uint32_t crc = (uint32_t)crc32(0L, (const Bytef *)seed.original->data(), (uInt)seed.original->size());
        std::string control =
            StreamControl((int32_t)before.size(), (int32_t)stored.size(), crc, lzma.tagByte, 0, 200);
        ok &= WriteSeed(folder, seed.file, control + before + stored);
    }
    return ok;
}

// A stream seed is dataOffset, dataSize, reserved0, a tag byte, the refused piece, the buffer size less one,
// then the file.
static int WriteStreamSeeds(const std::string &folder)
{
    struct StreamSeed {
        const char *file;
        int32_t dataOffset;
        int32_t dataSize;
        bool tagged;
        bool rightChecksum;
        unsigned char refusePiece;
        unsigned char bufferLessOne;
    };
    const std::string bytes = "The quick brown fox jumps over the lazy dog, again and again and again.";
    const StreamSeed seeds[] = {
        {"whole_file_checked.bin", 0, (int32_t)bytes.size(), true, true, 0, 15},
        {"middle_checked.bin", 10, 30, true, true, 0, 6},
        {"one_piece.bin", 4, 8, true, true, 0, 255},
        {"mismatch.bin", 4, 40, true, false, 0, 9},
        {"unchecked.bin", 4, 40, false, false, 0, 9},
        {"past_the_end.bin", 50, 40, true, true, 0, 9},
        {"negative_offset.bin", -1, 10, false, false, 0, 9},
        {"zero_size.bin", 0, 0, true, true, 0, 9},
        {"receiver_refuses.bin", 0, 60, true, true, 3, 9},
    };
    int ok = 1;
    for (const StreamSeed &seed : seeds) {
        uint32_t crc = 0;
        if (seed.dataOffset >= 0 && seed.dataSize > 0 && (size_t)seed.dataOffset + (size_t)seed.dataSize <= bytes.size())
            crc = EntryCrc32(0, (const unsigned char *)bytes.data() + seed.dataOffset, (size_t)seed.dataSize);
        std::string control = StreamControl(seed.dataOffset, seed.dataSize, seed.rightChecksum ? crc : crc ^ 0x10u,
                                            seed.tagged ? 1 : 0, seed.refusePiece, seed.bufferLessOne);
        ok &= WriteSeed(folder, seed.file, control + bytes);
    }
    const CompressionKind deflate = {"deflated", 3, DeflatedEntry, DEFLATED_STREAM_AT, WordText};
    const CompressionKind lzma = {"lzma", 5, LzmaSeedEntry, LZMA_STREAM_AT, WordText};
    const CompressionKind x86Filtered = {"lzma_x86", 13, X86FilteredSeedEntry, LZMA_STREAM_AT, CallBytes};
    return ok & WriteCompressedStreamSeeds(folder, deflate) & WriteCompressedStreamSeeds(folder, lzma) &
           WriteLzmaSettingSeeds(folder, lzma) & WriteCompressedStreamSeeds(folder, x86Filtered);
}

// Chunks of an LZMA chain, framed as LZMA2 frames them: the SDK's stream of bytes as an LZMA chunk whose control asks
// for the reset given (with the properties byte), or the bytes as a stored chunk. lc, lp and pb 0: a chunk coded
// from a fresh state then decodes alike after any bytes, as a chunk that resets the state must.
#define CHAIN_SEED_DICTIONARY (64u << 10)
static std::string LzmaChunk(const std::string &bytes, unsigned reset)
{
    CLzmaEncProps settings;
    LzmaEncProps_Init(&settings);
    settings.dictSize = CHAIN_SEED_DICTIONARY;
    settings.lc = settings.lp = settings.pb = 0;
    settings.writeEndMark = 0;
    std::string stream(bytes.size() + bytes.size() / 8 + 64, '\0');
    unsigned char properties[LZMA_PROPERTIES_SIZE];
    SizeT propertiesSize = sizeof properties, streamSize = stream.size();
    if (LzmaEncode((Byte *)&stream[0], &streamSize, (const Byte *)bytes.data(), bytes.size(), &settings, properties,
                   &propertiesSize, 0, NULL, &lzmaEncoderAllocator, &lzmaEncoderAllocator) != SZ_OK)
        return std::string();
    stream.resize(streamSize);
    size_t unpacked = bytes.size() - 1, packed = streamSize - 1;
    std::string chunk;
    chunk += (char)(LZMA_CHUNK_LZMA | reset << LZMA_CHUNK_RESET_SHIFT | unpacked >> 16);
    chunk += (char)(unpacked >> 8);
    chunk += (char)unpacked;
    chunk += (char)(packed >> 8);
    chunk += (char)packed;
    if (reset >= LZMA_CHUNK_RESET_STATE_AND_PROPERTIES) chunk += (char)properties[0];
    return chunk + stream;
}

static std::string StoredChunk(const std::string &bytes, bool resetDictionary)
{
    size_t size = bytes.size() - 1;
    std::string chunk(1, (char)(resetDictionary ? LZMA_CHUNK_STORED_RESET_DICTIONARY : LZMA_CHUNK_STORED));
    chunk += (char)(size >> 8);
    chunk += (char)size;
    return chunk + bytes;
}

// A chained seed: the entries' sizes in place of dataSize and reserved0, the count and the filter in the tag byte
// (see entry_stream_fuzz.cpp), then the entries one after another, each the chain's prefix with its decoded size
// and its chunks. Liblzma gives their CRC-32s.
static int WriteChainSeeds(const std::string &folder)
{
    struct Chunk {
        char kind;        // 'L' an LZMA chunk, 'S' a stored one
        unsigned reset;   // for an LZMA chunk its reset; for a stored one, 3 to empty the dictionary
        size_t size;
    };
    struct ChainSeed {
        const char *file;
        bool filtered;
        std::vector<std::vector<Chunk>> entries;
    };
    const ChainSeed seeds[] = {
        {"chain_lzma_then_stored.bin", false,
         {{{'L', LZMA_CHUNK_RESET_DICTIONARY, 3000}}, {{'S', 0, 300}}, {{'S', 0, 100}, {'S', 0, 50}}}},
        {"chain_stored_then_lzma.bin", false,
         {{{'S', LZMA_CHUNK_RESET_DICTIONARY, 500}}, {{'L', LZMA_CHUNK_RESET_STATE_AND_PROPERTIES, 2000}}}},
        {"chain_two_chains.bin", false,
         {{{'L', LZMA_CHUNK_RESET_DICTIONARY, 1000}}, {{'S', 0, 200}}, {{'S', LZMA_CHUNK_RESET_DICTIONARY, 300}},
          {{'L', LZMA_CHUNK_RESET_STATE_AND_PROPERTIES, 1500}, {'S', 0, 10}}}},
        {"chain_filtered.bin", true,
         {{{'L', LZMA_CHUNK_RESET_DICTIONARY, 3000}}, {{'S', 0, 400}}, {{'L', LZMA_CHUNK_RESET_STATE, 2000}}}},
    };
    int ok = 1;
    unsigned seedNumber = 0;
    for (const ChainSeed &seed : seeds) {
        // The chain's prefix after the decoded size: lc, lp and pb 0, and the dictionary.
        std::string prefix(LZMA_PREFIX_SIZE, '\0'), file;
        PatchLe32(prefix, LZMA_DICTIONARY_AT, (int32_t)CHAIN_SEED_DICTIONARY);
        std::vector<std::string> entries;
        for (const std::vector<Chunk> &chunks : seed.entries) {
            std::string bytes;
            uint32_t decoded = 0;
            for (const Chunk &chunk : chunks) {
                std::string sample = seed.filtered ? CallBytes(chunk.size) : WordText(chunk.size);
                sample = sample.substr(0, chunk.size);
                std::string made = chunk.kind == 'L' ? LzmaChunk(sample, chunk.reset)
                                                     : StoredChunk(sample, chunk.reset == LZMA_CHUNK_RESET_DICTIONARY);
                bytes += made;
                decoded += (uint32_t)sample.size();
            }
            entries.push_back(std::string(4, '\0') + bytes);
            PatchLe32(entries.back(), 0, (int32_t)decoded);
        }
        std::string control = StreamControl(0, 0, 0, 0, 0, 200);
        for (size_t i = 0; i < entries.size(); i++) {
            std::string entry = entries[i].substr(0, 4) + prefix.substr(LZMA_PROPERTIES_AT) + entries[i].substr(4);
            control[4 + 2 * i] = (char)entry.size();
            control[5 + 2 * i] = (char)(entry.size() >> 8);
            file += entry;
        }
        control[12] = (char)(1 | 4 | 16 | (seed.filtered ? 8 : 0) | (entries.size() - 1) << 5);
        control[13] = (char)(seedNumber++ % 2 ? 0x80 : 0);
        ok &= WriteSeed(folder, seed.file, control + file);
    }
    return ok;
}

// A name seed is a category byte, a destination-padding byte, then the name.
static int WriteNameSeeds(const std::string &folder)
{
    // The code page each seed is read in: 0 for 1252, 1 for 932, 2 for 949.
    struct NameSeed {
        const char *file;
        char category;
        unsigned char destinationLength;
        std::string name;
        char codePage = 0;
    };
    const NameSeed seeds[] = {
        {"plain.bin", 5, 20, "filter.8bf"},
        {"nested.bin", 3, 20, "Filters\\Blur\\blur.8bf"},
        {"forward_slash.bin", 0, 20, "a/b.lng"},
        {"parent.bin", 2, 20, "..\\..\\evil.dll"},
        {"parent_trailing_dots.bin", 1, 20, "sub\\. .\\..  \\x"},
        {"rooted.bin", 1, 20, "\\Windows\\x.dll"},
        {"drive.bin", 1, 20, "C:x.dll"},
        {"stream.bin", 1, 20, "file.txt:hidden"},
        {"dotted_name.bin", 4, 20, "..name.ecw"},
        {"longest.bin", (char)-1, 0, std::string(MAX_NAME_LENGTH, 'n')},
        // "C:\\" + 200 characters + "\\" + "Plugins\\Adobe 8BF\\" + the name: 259 characters, then one more.
        {"at_limit.bin", 5, 200, std::string(MAX_NAME_LENGTH - 204 - 18, 'x')},
        {"past_limit.bin", 5, 200, std::string(MAX_NAME_LENGTH - 204 - 17, 'x')},
        {"long_part.bin", 1, 0, std::string(256, 'p')},
        // In 932 "\x95\x5C" is one character whose second byte equals a backslash: no device name follows it.
        {"trail_backslash_nul.bin", 1, 20, "\x95\x5Cnul", 1},
        {"lone_lead_end.bin", 1, 20, "abc\x81", 1},
        {"lone_lead_dot.bin", 1, 20, "x\x81.txt", 1},
        // In 949 no character begins 0x81 0x5B: the bytes stay no name.
        {"bad_trail_949.bin", 1, 20, "a\x81\x5B" "b", 2},
        // Two records of one file: letter case, full-width letters of 932, and a subfolder spelled in the name.
        {"same_file_case.bin", 3, 20, std::string("Glow.8bf\0\x03GLOW.8BF", 18)},
        {"same_file_fullwidth.bin", 1, 20, std::string("e\x82\x60.txt\0\x01" "e\x82\x81.txt", 16), 1},
        {"same_file_subfolder.bin", 3, 20, std::string("x.dll\0\x01Plugins/x.dll", 20)},
    };
    int ok = 1;
    for (const NameSeed &seed : seeds) {
        std::string bytes;
        bytes += seed.category;
        bytes += (char)seed.destinationLength;
        bytes += seed.codePage;
        bytes += seed.name;
        ok &= WriteSeed(folder, seed.file, bytes);
    }
    return ok;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER (with reader/, stream/ and names/ inside)\n");
        return 2;
    }
    std::string root = argv[1];
    int ok = WriteReaderSeeds(root + "/reader");
    ok &= WriteStreamSeeds(root + "/stream");
    ok &= WriteChainSeeds(root + "/stream");
    ok &= WriteNameSeeds(root + "/names");
    return ok ? 0 : 1;
}
