// Layout of the package appended to the installer, and the in-memory catalogue records.
#ifndef PACKAGE_FORMAT_H
#define PACKAGE_FORMAT_H

#include <stdint.h>

#define PATH_TEXT_SIZE 260          // 259 characters and the terminating zero
#define TRAILER_SIZE 18
#define HEADER_SIZE 220
#define DIRECTORY_ENTRY_FIXED_SIZE 24 // a directory record without its name
#define PACKAGE_NAME_SIZE 128
#define PACKAGE_VERSION_SIZE 88
#define MAX_NAME_LENGTH 259
#define MAX_PACKAGE_NAME_LENGTH (PACKAGE_NAME_SIZE - 1)       // the field keeps its terminating zero
#define MAX_PACKAGE_VERSION_LENGTH (PACKAGE_VERSION_SIZE - 1)

// Fields of the trailer, counted from its start (TRAILER_SIZE bytes before the end of the package). A type of their
// own, so that a field's number (1 for the directory offset) cannot be passed where its position is wanted.
enum TrailerField {
    TRAILER_HEADER_OFFSET_AT = 0,
    TRAILER_DIRECTORY_OFFSET_AT = 4,
    TRAILER_ENTRY_COUNT_AT = 8,
    TRAILER_MAGIC_AT = 12,
    TRAILER_VERSION_AT = 15
};
#define MAGIC_SIZE 3
#define FORMAT_VERSION_SIZE 3

// Fields of the header, counted from headerOffset.
#define HEADER_FILE_COUNT_AT 0
#define HEADER_NAME_AT 4
#define HEADER_VERSION_AT (HEADER_NAME_AT + PACKAGE_NAME_SIZE)

// The package's code page, recorded in the last bytes of the packageVersion field, after the version's terminating
// zero: every installer shows the version only up to that zero and reads the header as one block, so one that
// knows nothing of the record ignores it. The record is a tag, which reads "CPAG" in the file, and the code page
// as a 32-bit number. It counts only where the version text ends before it and the number is an ANSI code page
// (a version of 80 characters or more from an older builder runs through those bytes).
#define VERSION_CODE_PAGE_RECORD_SIZE 8
#define VERSION_CODE_PAGE_RECORD_AT (PACKAGE_VERSION_SIZE - VERSION_CODE_PAGE_RECORD_SIZE) // within packageVersion
#define CODE_PAGE_RECORD_TAG_AT 0        // within the record
#define CODE_PAGE_RECORD_NUMBER_AT 4     // within the record
#define CODE_PAGE_RECORD_TAG ((int32_t)0x47415043)
// The longest version that leaves room for the record: its terminating zero is the byte before the record.
#define MAX_RECORDED_VERSION_LENGTH (VERSION_CODE_PAGE_RECORD_AT - 1)

// Code signing appends a certificate table after the package and names it in the program's file header
// (executable_header.h); the table starts on this boundary, and signing pads with zeros up to it.
#define SIGNING_ALIGNMENT 8
#define SIGNING_MAX_PADDING (SIGNING_ALIGNMENT - 1)

// Fields of a directory record, counted from the record's start. The name follows the fixed part,
// and the two reserved fields follow the name, so their place also counts nameLength bytes.
#define ENTRY_CATEGORY_AT 0
#define ENTRY_DATA_OFFSET_AT 4
#define ENTRY_DATA_SIZE_AT 8
#define ENTRY_NAME_LENGTH_AT 12
#define ENTRY_NAME_AT 16
#define ENTRY_RESERVED0_AFTER_NAME_AT 16 // + nameLength: the entry's CRC-32 when reserved1 holds the tag
#define ENTRY_RESERVED1_AFTER_NAME_AT 20 // + nameLength: the checksum tag, or whatever another writer left

// reserved1 holding this value marks reserved0 as the CRC-32 (zlib's crc32) of the entry's bytes.
// Other writers store zero there; the tag reads "CR32" in the file, far from zero or any small stray number.
#define ENTRY_CHECKSUM_TAG_CRC32 ((int32_t)0x32335243)

// reserved1 holding this value marks the entry's bytes as deflated: a prefix that records the size of the inflated
// bytes, then a raw deflate stream (no zlib header or Adler-32: the CRC-32 checks the output) that fills the rest of
// dataSize. reserved0 holds the CRC-32 of the inflated bytes, the file as installed. Reads "DF32" in the file.
#define ENTRY_CHECKSUM_TAG_DEFLATED_CRC32 ((int32_t)0x32334644)

// Fields of a deflated entry's bytes, counted from its dataOffset.
#define DEFLATED_SIZE_AT 0          // 32-bit size of the inflated bytes, 1 to MAX_ENTRY_SIZE
#define DEFLATED_STREAM_AT 4        // the deflate stream, up to the entry's dataSize
#define DEFLATED_PREFIX_SIZE DEFLATED_STREAM_AT
#define DEFLATE_WINDOW_BITS (-15)   // zlib's windowBits for a raw stream with the largest window

// reserved1 holding this value marks the entry's bytes as LZMA: a prefix that records the size of the decoded bytes,
// the stream's properties and its dictionary size, then a raw LZMA stream that ends with its end mark and fills the
// rest of dataSize. reserved0 holds the CRC-32 of the decoded bytes, the file as installed. Reads "LZ32" in the file.
#define ENTRY_CHECKSUM_TAG_LZMA_CRC32 ((int32_t)0x32335A4C)

// reserved1 holding this value marks an LZMA entry, laid out as the one above, whose file went through the x86 branch
// filter before it was encoded: the decoded bytes are the filtered ones, and the filter undone gives the file, whose
// CRC-32 reserved0 holds. Builders take it where it makes the entry smaller (machine code). Reads "LX32" in the file.
#define ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32 ((int32_t)0x3233584C)

// Fields of an LZMA entry's bytes, counted from its dataOffset. The properties byte and the dictionary size are the
// five bytes that LZMA decoders take as the stream's properties, in that order.
#define LZMA_SIZE_AT 0              // 32-bit size of the decoded bytes, 1 to MAX_ENTRY_SIZE (as DEFLATED_SIZE_AT)
#define LZMA_PROPERTIES_AT 4        // one byte: (pb * 5 + lp) * 9 + lc
#define LZMA_DICTIONARY_AT 5        // 32-bit dictionary size, LZMA_MIN_DICTIONARY_SIZE to LZMA_MAX_DICTIONARY_SIZE
#define LZMA_STREAM_AT 9            // the LZMA stream, up to the entry's dataSize
#define LZMA_PROPERTIES_SIZE (LZMA_STREAM_AT - LZMA_PROPERTIES_AT)
#define LZMA_PREFIX_SIZE LZMA_STREAM_AT

// The decoder's memory is its dictionary (no more than the entry's decoded size is ever allocated for it), so the
// dictionary an entry may name is bounded: 16 MiB, which pxpack never exceeds. Below 4 KiB no decoder keeps less, and
// a size that is no multiple of 16 bytes is one no encoder writes; both are refused rather than rounded, so that
// every decoder reads such a stream alike. lc + lp above 4 would make the decoder's tables grow to megabytes.
#define LZMA_MIN_DICTIONARY_SIZE (1 << 12)
#define LZMA_MAX_DICTIONARY_SIZE (1 << 24)
#define LZMA_DICTIONARY_STEP 16
#define LZMA_MAX_LITERAL_BITS 4     // lc + lp
#define LZMA_MAX_PROPERTIES_BYTE (9 * 5 * 5 - 1) // pb 4, lp 4, lc 8: the largest byte that names properties

// reserved1 holding this value marks an entry of an LZMA chain: a run of such entries, one after another in record
// order, is coded as one stream whose dictionary carries over from each entry to the next, so that what one file
// repeats of another (a language file per language, versions of one plug-in) costs little. Each entry's bytes are
// still its own: the LZMA prefix above (its decoded size, the chain's properties and dictionary size), then whole
// chunks, framed as LZMA2 frames them, that give exactly its decoded size. The first chunk of a chain's first entry
// empties the dictionary; no later entry's chunks do, so an entry whose first chunk keeps the dictionary continues
// the entry before it. reserved0 holds the CRC-32 of the file as installed. Reads "CZ32" in the file.
#define ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32 ((int32_t)0x32335A43)

// As the chained entry above, for a file that went through the x86 branch filter before it joined the chain: the
// filter starts afresh at each such entry, and is undone on its decoded bytes alone. Reads "CX32" in the file.
#define ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32 ((int32_t)0x32335843)

// A chunk's first byte, its control: the end of a stream (never inside an entry), stored bytes (the dictionary
// emptied first, or kept), or LZMA-coded bytes, whose control also says what the decoder resets before the chunk and
// holds the top bits of the chunk's unpacked size. Sizes follow as big-endian 16-bit numbers, each one less than
// the size: stored chunks give their size; LZMA chunks the low 16 bits of the unpacked size and the packed size,
// then, where the control asks for new properties, the properties byte.
#define LZMA_CHUNK_END 0x00
#define LZMA_CHUNK_STORED_RESET_DICTIONARY 0x01
#define LZMA_CHUNK_STORED 0x02
#define LZMA_CHUNK_LZMA 0x80                       // this bit set: an LZMA-coded chunk
#define LZMA_CHUNK_RESET_SHIFT 5                   // the reset, in the two bits above the unpacked size's top bits
#define LZMA_CHUNK_RESET_MASK 3
#define LZMA_CHUNK_RESET_NOTHING 0
#define LZMA_CHUNK_RESET_STATE 1
#define LZMA_CHUNK_RESET_STATE_AND_PROPERTIES 2    // the properties byte follows the sizes
#define LZMA_CHUNK_RESET_DICTIONARY 3              // the dictionary emptied as well; properties follow
#define LZMA_CHUNK_UNPACKED_TOP_MASK 0x1F          // bits 16 to 20 of the unpacked size less one
#define LZMA_CHUNK_MAX_UNPACKED_SIZE (1 << 21)
#define LZMA_CHUNK_MAX_PACKED_SIZE (1 << 16)
#define LZMA_CHUNK_MAX_STORED_SIZE (1 << 16)
#define LZMA_CHUNK_STORED_HEADER_SIZE 3            // control, size
#define LZMA_CHUNK_LZMA_HEADER_SIZE 5              // control, unpacked size, packed size
#define LZMA_CHUNK_PROPERTIES_HEADER_SIZE 6        // and the properties byte

// An entry, stored or inflated, is below 2 GiB: positions and sizes are signed 32-bit.
#define MAX_ENTRY_SIZE INT32_MAX

static const char kPackageMagic[MAGIC_SIZE] = {'K', 'D', 'Z'};
static const char kFormatVersion[FORMAT_VERSION_SIZE] = {'1', '.', '0'};

// Kept in memory in exactly the stored layout, so it is read as one block.
struct PackageHeader {
    int32_t fileCount;
    char packageName[PACKAGE_NAME_SIZE];
    char packageVersion[PACKAGE_VERSION_SIZE];
};

struct EntryRecord {
    int32_t category;
    int32_t dataOffset;
    int32_t dataSize;
    int32_t nameLength;
    char name[PATH_TEXT_SIZE];
    int32_t reserved0;
    int32_t reserved1;
};

static_assert(sizeof(PackageHeader) == HEADER_SIZE, "header must match the stored layout");
static_assert(TRAILER_VERSION_AT + FORMAT_VERSION_SIZE == TRAILER_SIZE, "the version ends the trailer");
static_assert(TRAILER_MAGIC_AT + MAGIC_SIZE == TRAILER_VERSION_AT, "the magic precedes the version");
static_assert(HEADER_VERSION_AT + PACKAGE_VERSION_SIZE == HEADER_SIZE, "the version ends the header");
static_assert(CODE_PAGE_RECORD_NUMBER_AT + 4 == VERSION_CODE_PAGE_RECORD_SIZE, "the number ends the record");
static_assert(ENTRY_RESERVED1_AFTER_NAME_AT + 4 == DIRECTORY_ENTRY_FIXED_SIZE, "a record is 24 bytes and its name");
static_assert(LZMA_SIZE_AT == DEFLATED_SIZE_AT, "both compressed kinds record their size in one place");
static_assert(LZMA_DICTIONARY_AT + 4 == LZMA_STREAM_AT, "the dictionary size ends the prefix");
static_assert(LZMA_CHUNK_PROPERTIES_HEADER_SIZE == LZMA_CHUNK_LZMA_HEADER_SIZE + 1, "properties end a header");

// Little-endian field access that does not depend on the host's byte order.
inline int32_t ReadLe32(const unsigned char *p)
{
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

inline uint16_t ReadLe16(const unsigned char *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

inline void WriteLe32(unsigned char *p, int32_t value)
{
    uint32_t v = (uint32_t)value;
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

#endif
