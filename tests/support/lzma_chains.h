// Chains of LZMA entries coded by liblzma (tests/support/make_lzma_chains.py writes them at build time), read for the
// tests and the fuzzing seeds, and packages made of them.
#ifndef LZMA_CHAINS_H
#define LZMA_CHAINS_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "package_image.h"

struct ChainedFixtureEntry {
    uint32_t decodedSize; // what its chunks give
    std::string chunks;   // whole chunks, as liblzma wrote them
    std::string file;     // what liblzma decodes them to (and, for a filtered chain, undoes its filter on)
};

struct ChainFixture {
    std::string name;
    uint32_t dictionary;
    unsigned char properties;
    bool filtered;
    std::vector<ChainedFixtureEntry> entries;
};

// The chains of the file at path (a path of the build machine or of Windows); empty when it cannot be read whole.
std::vector<ChainFixture> ReadChainFixtures(const std::string &path);

// An entry's bytes: the LZMA prefix (its decoded size, the chain's properties and dictionary), then its chunks.
std::string ChainedEntryBytes(const ChainFixture &chain, const ChainedFixtureEntry &entry);

// The files of the chains, in order, as a package's files (category 1, names "c<chain>e<entry>.dll").
std::vector<FixtureFile> ChainedFixtureFiles(const std::vector<ChainFixture> &chains);

// A setup file whose entries are the chains' entries in order, tagged as chained (filtered or not), each with the
// CRC-32 of its file.
std::string ChainedPackageImage(const std::string &stub, const std::vector<ChainFixture> &chains);

// Files first to first + count - 1 of a package, coded as one chain by the builder's encoder, through the x86 filter
// (CX32) or not (CZ32).
struct BuiltChain {
    size_t first;
    size_t count;
    bool filtered;
};

// A setup file of the files whose chains are coded as the builder codes them, each file in no chain stored with its
// CRC-32. Empty when the encoder refuses a chain (an empty file, more than a chain may hold).
std::string BuiltChainsImage(const std::string &stub, const std::vector<FixtureFile> &files,
                             const std::vector<BuiltChain> &chains);

#endif
