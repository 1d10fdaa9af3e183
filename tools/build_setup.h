// Building a setup file from the stub and the files to pack.
#ifndef BUILD_SETUP_H
#define BUILD_SETUP_H

#include <stdint.h>
#include <string>
#include <vector>
#include "../src/portable/name_rules.h"
#include "folder_access.h"

struct InputFile {
    std::string argument;  // as given, for messages; a file found by --from has its path here
    std::string path;
    int32_t category;
    bool listed = false;      // found by --from, in a folder's listing: then identity is what the listing saw
    FileIdentity identity;
    std::string installName;  // the author's text (UTF-8)
    std::string packedName;   // installName in the package's code page, as the package holds it
    int64_t size;
};

// How --compress stores each file, where that makes it smaller.
enum Compression { CompressNone, CompressDeflate, CompressLzma };

struct BuildOptions {
    std::string stub;
    std::string output;
    std::string name;
    std::string version;
    std::string from;  // --from DIR, "" when not given
    std::vector<InputFile> files;
    bool checksums = true;
    Compression compress = CompressNone;  // --compress[=deflate|lzma]
    bool chains = true;  // with CompressLzma: runs of files as LZMA chains where that is smaller (not --no-chains)
    unsigned codePage = 0;  // the code page of every name, the package name and the version
    bool codePageGiven = false;  // --codepage chose it
};

// Checks every name (in the code page of traits) and file, then writes the setup file; an ExitCode. Nothing is written unless every check passes.
int BuildSetup(const BuildOptions &options, const CodePageTraits &traits);

#endif
