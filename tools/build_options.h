// What a build packs and how: the files, each with its category and install name, and the options of the command line.
#ifndef BUILD_OPTIONS_H
#define BUILD_OPTIONS_H

#include <stdint.h>
#include <string>
#include <vector>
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

#endif
