// A folder laid out as an installed destination, for the builder's cases that pack a folder and extract it: its files,
// writing them, and the tree and bytes an installation of it must give.
#ifndef LAYOUT_FOLDER_H
#define LAYOUT_FOLDER_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <vector>

// A file of a folder laid out as an installed destination: where it lies in the folder, and what the package and
// an installation of it must hold.
struct LayoutFile {
    std::string path;         // below the folder, in the spelling of the case
    int32_t category;
    std::string installPath;  // below the destination, as the installer spells it
    std::string data;
};

// Every category, a root file that sorts between the category folders, and an entry larger than the pieces in
// which entries are copied. folders spells the category folders Languages, Help, Plugins, Plugins\Ecw and
// Plugins\Adobe 8BF.
std::vector<LayoutFile> FullLayout(const std::vector<std::string> &folders);

// The category folders as the installer spells them, in the order FullLayout takes them.
extern const std::vector<std::string> kInstallerFolders;

// Writes the layout below root (a folder text), making root and its folders; files are written in the order given.
::testing::AssertionResult WriteLayout(const std::string &root, const std::vector<LayoutFile> &files);

// The tree an installation of the layout must give: its files and the folders above them, as the installer names them.
std::vector<std::string> InstalledTree(const std::vector<LayoutFile> &files);

// Every file of the layout below root holds its bytes.
::testing::AssertionResult HoldsLayout(const std::string &root, const std::vector<LayoutFile> &files);

// The builder's arguments that pack folder into output from stub.exe.
std::vector<std::string> FromArguments(const std::string &folder, const std::string &output = "out.exe");

#endif
