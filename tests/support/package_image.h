// Packages made on the fly for tests, benchmarks and fuzzing seeds: a stub and files in, a setup file's bytes out,
// and the positions of its fields for damaging it on purpose. Portable, no Win32.
#ifndef PACKAGE_IMAGE_H
#define PACKAGE_IMAGE_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "src/portable/package_format.h"
#include "tools/package_writer.h"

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
                              FixtureChecksums checksums = WithoutChecksums, int32_t endAlignment = 1,
                              unsigned codePage = 0);
// codePage other than 0 is recorded after the version, as pxpack records the package's code page; 0 records none, as
// older builders wrote packages.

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
size_t TrailerFieldOffset(const std::string &image, TrailerField field);
size_t DirectoryRecordOffset(const std::string &image, int recordIndex); // walks the directory by the stored lengths
size_t EntryDataPosition(const std::string &image, int recordIndex); // where the entry's bytes begin (its dataOffset)
size_t ReservedFieldOffset(const std::string &image, int recordIndex, int field); // 0 reserved0 (CRC), 1 the tag

#endif
