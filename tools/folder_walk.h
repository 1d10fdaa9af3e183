// --from DIR: the files of a folder laid out as an installed destination.
#ifndef FOLDER_WALK_H
#define FOLDER_WALK_H

#include <string>
#include <vector>
#include "build_options.h"
#include "../src/portable/name_rules.h"

// The files of folder (names checked in the code page of traits) with their categories and install names, sorted by install path so that every run packs
// them in the same order whatever order the system lists them in; 0 once it has said why the folder cannot be packed.
// Items that file managers and editors leave behind, and those that match an exclude pattern, are left out, and
// named on one line unless quiet (--quiet); so are empty folders, silently.
int FilesOfFolder(const std::string &folder, const std::vector<std::string> &excludes, const CodePageTraits &traits,
                  bool quiet, std::vector<InputFile> *files);

#endif
