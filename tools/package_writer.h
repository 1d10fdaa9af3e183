// Composes the pieces of a package (header, directory, trailer) for the builder and for test fixtures.
#ifndef PACKAGE_WRITER_H
#define PACKAGE_WRITER_H

#include <stdint.h>
#include <string>
#include <vector>

struct WriterEntry {
    int32_t category;
    std::string name;  // the name under which the entry is installed
    int64_t size;      // bytes of the entry
    bool checksummed = false; // writes checksum and the tag into the reserved fields; else both are zero
    uint32_t checksum = 0;    // the CRC-32 of the entry's bytes (of the inflated bytes when deflated)
    bool deflated = false;    // the bytes are deflated: the deflated tag, and checksum, go in the reserved fields
    bool lzma = false;        // the bytes are LZMA: the LZMA tag, and checksum, go in the reserved fields
    bool x86Filtered = false; // with lzma: the file went through the x86 branch filter before it was encoded
};

// A setup file ends before this size: the package's positions are signed 32-bit.
#define MAX_SETUP_SIZE ((int64_t)INT32_MAX)

// Why a setup file cannot be made that large, in words for the author.
extern const char kSetupTooLarge[];

// Where the zero bytes that align the file's end go. Before the header, where a build that knows every size in
// advance puts them; after the entries' bytes, where a build that learns the sizes while it writes (deflating)
// can still put them. Readers find every piece by its position, so neither is ever read.
enum FillPlace { FillBeforeHeader, FillAfterEntries };

// Everything but the entries' bytes, laid out contiguously after a stub of stubSize bytes:
// stub, fill (zero bytes), header, entries' bytes in order, directory, trailer; or, with FillAfterEntries,
// stub, header, entries' bytes, fill, directory, trailer.
struct PackagePlan {
    int64_t fillSize;      // zero bytes between the stub and the header, so that the file ends on the alignment
    int32_t headerOffset;
    int32_t directoryOffset;
    std::vector<int32_t> dataOffsets;
    std::string header;    // HEADER_SIZE bytes
    std::string directory;
    std::string trailer;   // TRAILER_SIZE bytes
    int64_t totalSize;     // the size of the finished setup file
};

// 1 and a filled plan, or 0 and a one-line reason naming the bad value. Fixtures pass checkNames false
// to store names that a real package must never hold (empty, escaping). The finished file's size is a
// multiple of endAlignment: SIGNING_ALIGNMENT lets code signing append its table without padding.
int PlanPackage(int64_t stubSize, const std::string &name, const std::string &version,
                const std::vector<WriterEntry> &entries, PackagePlan *plan, std::string *error,
                bool checkNames = true, int32_t endAlignment = 1, FillPlace fillPlace = FillBeforeHeader);

// The directory records of the entries at the given data offsets, reserved fields as each entry asks.
std::string EncodeDirectory(const std::vector<WriterEntry> &entries, const std::vector<int32_t> &dataOffsets);

// A fixture file's content for in-memory packages.
struct FixtureFile {
    int32_t category;
    std::string name;
    std::string data;
};

enum FixtureChecksums {
    WithoutChecksums,
    WithChecksums,
    WithDeflatedEntries,
    AsCompressedBuild,
    WithLzmaEntries,
    AsLzmaBuild,
    WithX86FilteredEntries
};

// Stub followed by a package of the given files, names stored unchecked; empty on a refused plan (reason in error).
// WithChecksums stores each file's CRC-32 as the builder does; without, the reserved fields are zero.
// WithDeflatedEntries stores every file deflated, whatever its size, with the CRC-32 of its bytes; AsCompressedBuild
// stores the package as pxpack --compress does: deflated where that saves bytes, else with the CRC-32 as WithChecksums,
// and the fill after the entries. WithLzmaEntries and AsLzmaBuild do the same with LZMA (pxpack --compress=lzma,
// which takes the x86 branch filter where it saves bytes); WithX86FilteredEntries stores every file as LZMA through
// the filter.
std::string BuildPackageImage(const std::string &stub, const std::string &name, const std::string &version,
                              const std::vector<FixtureFile> &files, std::string *error = nullptr,
                              FixtureChecksums checksums = WithoutChecksums, int32_t endAlignment = 1);

// Low-level writing for malformed fixtures: overwrite any 32-bit field or bytes at an absolute position.
void PatchLe32(std::string &image, size_t offset, int32_t value);
void PatchBytes(std::string &image, size_t offset, const std::string &bytes);

// A stub with a program's file header of the given optional-header kind (PE32_OPTIONAL_MAGIC or
// PE32_PLUS_OPTIONAL_MAGIC) and every data directory empty, zero bytes elsewhere; the size is at least 512.
std::string ProgramHeaderStub(size_t size, uint16_t optionalMagic);
// Absolute position of the certificate table's directory entry in such a stub.
size_t SecurityDirectoryOffset(const std::string &image);
// Does to a setup file what code signing does: padding zeros, then a table of tableSize bytes (not a real
// signature), named by the security directory. Returns the table's position.
size_t AppendCertificateTable(std::string &image, size_t padding, size_t tableSize);

// Absolute positions of fields inside a built image.
size_t TrailerFieldOffset(const std::string &image, size_t field); // field: a TRAILER_..._AT
size_t DirectoryRecordOffset(const std::string &image, int recordIndex); // walks the directory by the stored lengths
size_t EntryDataPosition(const std::string &image, int recordIndex); // where the entry's bytes begin (its dataOffset)
size_t ReservedFieldOffset(const std::string &image, int recordIndex, int field); // 0 reserved0 (CRC), 1 the tag

#endif
