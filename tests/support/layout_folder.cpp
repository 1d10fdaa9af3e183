// The layout folder of the builder's cases: its files written, and the tree and bytes an installation of it gives.
#include "layout_folder.h"

#include <windows.h>
#include <algorithm>
#include "fixtures.h"

std::vector<LayoutFile> FullLayout(const std::vector<std::string> &folders)
{
    // The indexes follow kInstallerFolders' order: Languages, Help, Plugins, Plugins\Ecw,
    // Plugins\Adobe 8BF.
    const std::string &languages = folders[0], &help = folders[1], &plugins = folders[2], &ecw = folders[3],
                      &adobe = folders[4];
    return {
        {"readme.txt", 1, "readme.txt", PatternBytes(700, 1)},
        {"Info.txt", 1, "Info.txt", PatternBytes(12, 2)},
        {languages + "\\Deutsch.lng", 0, "Languages\\Deutsch.lng", PatternBytes(3000, 3)},
        {help + "\\Glow.chm", 2, "Help\\Glow.chm", PatternBytes(40000, 4)},
        {help + "\\Soft Glow.htm", 2, "Help\\Soft Glow.htm", PatternBytes(5, 5)},
        {plugins + "\\Tools.dll", 3, "Plugins\\Tools.dll", PatternBytes(9000, 6)},
        {ecw + "\\ecw.dll", 4, "Plugins\\Ecw\\ecw.dll", PatternBytes(1, 7)},
        {adobe + "\\Glow.8bf", 5, "Plugins\\Adobe 8BF\\Glow.8bf", PatternBytes((1 << 20) * 2 + 17, 8)},
        {adobe + "\\a.8bf", 5, "Plugins\\Adobe 8BF\\a.8bf", PatternBytes(64, 9)},
    };
}

const std::vector<std::string> kInstallerFolders = {"Languages", "Help", "Plugins", "Plugins\\Ecw",
                                                    "Plugins\\Adobe 8BF"};

::testing::AssertionResult WriteLayout(const std::string &root, const std::vector<LayoutFile> &files)
{
    // CreateDirectoryA fails on a folder that already exists; the results are ignored so that
    // files sharing a folder each try it.
    CreateDirectoryA(root.c_str(), NULL);
    for (const LayoutFile &file : files) {
        // Creates each prefix up to a backslash, outermost first. "a\b\c.txt" makes "a" and then
        // "a\b".
        for (size_t cut = file.path.find('\\'); cut != std::string::npos; cut = file.path.find('\\', cut + 1))
            CreateDirectoryA((root + file.path.substr(0, cut)).c_str(), NULL);
        if (!WriteWholeFile(root + file.path, file.data)) return ::testing::AssertionFailure() << file.path;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> InstalledTree(const std::vector<LayoutFile> &files)
{
    std::vector<std::string> tree;
    for (const LayoutFile &file : files) {
        tree.push_back(file.installPath);
        for (size_t cut = file.installPath.find('\\'); cut != std::string::npos;
             cut = file.installPath.find('\\', cut + 1))
            tree.push_back(file.installPath.substr(0, cut + 1));
    }
    std::sort(tree.begin(), tree.end());
    // Folders shared by several files were pushed once per file; unique drops the repeats after
    // sorting.
    tree.erase(std::unique(tree.begin(), tree.end()), tree.end());
    return tree;
}

::testing::AssertionResult HoldsLayout(const std::string &root, const std::vector<LayoutFile> &files)
{
    for (const LayoutFile &file : files) {
        ::testing::AssertionResult held = HoldsBytes(root + file.installPath, file.data);
        // Stops at the first file that differs and reports that file only.
        if (!held) return held;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> FromArguments(const std::string &folder, const std::string &output)
{
    return {"--stub", "stub.exe", "--out", output, "--name", "My Plugins", "--version", "1.2", "--from", folder};
}
