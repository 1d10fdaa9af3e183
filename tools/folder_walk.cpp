// --from DIR: the files of a folder laid out as an installed destination, with their categories and install names.
#include "folder_walk.h"

#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "code_page.h"
#include "folder_access.h"
#include "folder_filter.h"
#include "messages.h"
#include "printable_text.h"
#include "pxpack_common.h"
#include "unicode_text.h"
#include "../src/portable/ascii_case.h"
#include "../src/portable/categories.h"
#include "install_path_map.h"

// The folder text, spelled as the installer spells it, of the folder called name inside the folder of folderText
// ("" for the destination itself); "" when the installer makes no such folder. Names match in any letter case.
static std::string InstallerSubfolder(const std::string &folderText, const std::string &name)
{
    std::string wanted = folderText + name + "\\";
    for (const CategoryInfo &category : kCategories) {
        if (category.subfolder == NULL) continue;
        std::string subfolder = category.subfolder;
        if (subfolder.size() >= wanted.size() &&
            EqualIgnoringAsciiCase(subfolder.substr(0, wanted.size()).c_str(), wanted.c_str()))
            return subfolder.substr(0, wanted.size());
    }
    return std::string();
}

// The category that installs into folderText, "" being the destination itself; -1 for none.
static int32_t CategoryOfFolder(const std::string &folderText)
{
    if (folderText.empty()) return CategoryRoot;
    for (const CategoryInfo &category : kCategories)
        if (category.subfolder != NULL && folderText == category.subfolder) return category.code;
    return -1;
}

static std::string InstallerFolderList()
{
    std::string list;
    for (const CategoryInfo &category : kCategories) {
        if (category.subfolder == NULL) continue;
        if (!list.empty()) list += ", ";
        list += std::string(category.subfolder, strlen(category.subfolder) - 1);
    }
    return list;
}

// folder without the separators that end it ("staging/Plugins/" is "staging/Plugins"), a root kept as it is.
static std::string Trimmed(const std::string &folder)
{
    std::string trimmed = folder;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    return trimmed;
}

// The installer's folder that a folder is named as (its last name: Help, Plugins, Ecw, ...), "" for none.
static std::string CategoryFolderNamed(const std::string &folder)
{
    std::string trimmed = Trimmed(folder);
    std::string name = trimmed.substr(FolderPartLength(trimmed.c_str(), &kSingleByteCharacters));
    for (const CategoryInfo &category : kCategories) {
        if (category.subfolder == NULL) continue;
        std::string subfolder(category.subfolder, strlen(category.subfolder) - 1);
        size_t separator = subfolder.rfind('\\');
        std::string last = separator == std::string::npos ? subfolder : subfolder.substr(separator + 1);
        if (!name.empty() && EqualIgnoringAsciiCase(name.c_str(), last.c_str())) return subfolder;
    }
    return std::string();
}

// The folder that holds folder, named as the installer's folder subfolder (Plugins\Adobe 8BF: two levels up), as the
// author would type it.
static std::string FolderAbove(const std::string &folder, const std::string &subfolder)
{
    std::string above = Trimmed(folder);
    size_t levels = 1 + (size_t)std::count(subfolder.begin(), subfolder.end(), '\\');
    for (size_t i = 0; i < levels; i++) {
        size_t part = FolderPartLength(above.c_str(), &kSingleByteCharacters);
        if (part == 0) return ".";
        above = Trimmed(above.substr(0, part));
    }
    return above;
}

struct FolderWalk {
    const CodePageTraits *traits;
    const std::vector<std::string> *excludes;
    std::vector<InputFile> files;
    std::vector<std::string> leftOut;  // each item left out, with the reason
    // Install paths with letter case folded, with the path that claimed each: the installer's folders ignore letter case,
    // so two items that differ only in case would land on one file or folder.
    InstallPathMap<std::string> claimed;

    FolderWalk(const CodePageTraits *traits, const std::vector<std::string> *excludes)
        : traits(traits), excludes(excludes), claimed(traits) {}
};

static int Claim(FolderWalk *walk, const std::string &installPath, const std::string &path, std::string *error)
{
    const std::string *earlier = walk->claimed.Find(CategoryRoot, installPath);
    if (earlier != NULL) {
        *error = "cannot pack " + Quoted(path) + ": it installs to the same place as " + Quoted(*earlier) + " (" +
                 OneFileReason(path, *earlier) + ")";
        return 0;
    }
    walk->claimed.Put(CategoryRoot, installPath, path);
    return 1;
}

// Takes the files of folder, which installs into folderText, and of the category folders below it; 0 and a
// one-line reason naming the path for anything the installer would not install as it stands.
static int WalkFolder(const std::string &folder, const std::string &folderText, const std::string &relative,
                      FolderWalk *walk, std::string *error)
{
    std::vector<FolderItem> items;
    if (!ListFolder(folder, &items, error)) return 0;
    // Sorted only so that the first refusal is the same on every run.
    std::sort(items.begin(), items.end(),
              [](const FolderItem &a, const FolderItem &b) { return a.name < b.name; });
    for (const FolderItem &item : items) {
        std::string path = JoinPath(folder, item.name);
        std::string relativePath = relative.empty() ? item.name : relative + "/" + item.name;
        std::string leftOut = LeftOutBecause(*walk->excludes, item.name, relativePath);
        if (!leftOut.empty()) {
            walk->leftOut.push_back(Quoted(path) + " (" + leftOut + ")");
            continue;
        }
        // Possible outside Windows; the installer would take a backslash for a folder of its own.
        if (item.name.find_first_of("\\/") != std::string::npos) {
            *error = "cannot pack " + Quoted(path) + ": its name holds a backslash, which the installer takes for a folder";
            return 0;
        }
        // A link may lead out of the folder, to files the author never meant to ship.
        if (item.kind == PathLink) {
            *error = "cannot pack " + Quoted(path) + ": it is a symbolic link; copy what it points to into the folder";
            return 0;
        }
        if (item.kind == PathFolder) {
            std::string subfolder = InstallerSubfolder(folderText, item.name);
            // An empty folder installs nothing, whatever its name.
            std::vector<FolderItem> inside;
            if (ListFolder(path, &inside, error) && inside.empty()) continue;
            if (subfolder.empty()) {
                *error = "cannot pack " + Quoted(path) + ": the installer makes no such folder (only " +
                         InstallerFolderList() + ")";
                return 0;
            }
            if (!Claim(walk, subfolder.substr(0, subfolder.size() - 1), path, error) ||
                !WalkFolder(path, subfolder, relativePath, walk, error))
                return 0;
            continue;
        }
        if (item.kind != PathFile) {
            *error = "cannot pack " + Quoted(path) + ": it is neither a file nor a folder";
            return 0;
        }
        int32_t category = CategoryOfFolder(folderText);
        if (category < 0) {
            *error = "cannot pack " + Quoted(path) + ": the installer puts no files into " + Quoted(folderText);
            return 0;
        }
        std::string packed;
        std::string refusal;
        if (!SpellAuthorsText(item.text, walk->traits->codePage, &packed, &refusal)) {
            *error = "cannot pack " + Quoted(path) + ": " + refusal;
            return 0;
        }
        std::string problem = InstallNameProblem(packed, category, *walk->traits);
        if (!problem.empty()) {
            *error = "cannot pack " + Quoted(path) + ": its name " + problem;
            return 0;
        }
        if (!Claim(walk, folderText + packed, path, error)) return 0;
        InputFile file;
        file.argument = path;
        file.path = path;
        file.listed = true;
        file.identity = item.identity;
        file.category = category;
        ComposedText(item.text, &file.installName);
        file.packedName = packed;
        file.size = 0;
        walk->files.push_back(file);
    }
    return 1;
}

static std::string InstallPath(const InputFile &file)
{
    const char *subfolder = CategorySubfolder(file.category);
    return (subfolder != NULL ? subfolder : "") + file.installName;
}

// The files of a folder laid out as an installed destination, sorted by install path so that every run packs
// them in the same order whatever order the system lists them in.
int FilesOfFolder(const std::string &folder, const std::vector<std::string> &excludes, const CodePageTraits &traits,
                  bool quiet, std::vector<InputFile> *files)
{
    std::string error;
    PathKind kind = KindOfPath(folder);
    if (kind != PathFolder) {
        PrintError("cannot read folder " + Quoted(folder) + ": " +
                   (kind == PathMissing ? "there is no such folder"
                                        : "it is a file, not a folder; --from takes a folder laid out as the viewer's "
                                          "folder (a single file is packed as CATEGORY:PATH)"));
        return 0;
    }
    FolderWalk walk(&traits, &excludes);
    // A folder named as one of the installer's own is most likely one level too deep: its files would go into the
    // viewer's folder itself, and its subfolders are no category.
    std::string category = CategoryFolderNamed(folder);
    std::string tooDeep;
    if (!category.empty())
        tooDeep = Quoted(folder) + " is named as the installer's folder " + category + "; --from takes the folder that " +
                  "holds " + category + ", the viewer's folder as it will be: " + Quoted(FolderAbove(folder, category));
    if (!WalkFolder(folder, "", "", &walk, &error)) {
        PrintError(tooDeep.empty() ? error : error + "; " + tooDeep);
        return 0;
    }
    if (!tooDeep.empty()) PrintNote("its files are packed into the viewer's folder itself: " + tooDeep);
    if (!walk.leftOut.empty() && !quiet) {
        printf("%s: left out %d item%s:", PrintableUtf8(folder).c_str(), (int)walk.leftOut.size(), walk.leftOut.size() == 1 ? "" : "s");
        for (size_t i = 0; i < walk.leftOut.size(); i++) printf("%s %s", i == 0 ? "" : ",", PrintableUtf8(walk.leftOut[i]).c_str());
        printf("\n");
    }
    if (walk.files.empty()) {
        PrintError("folder " + Quoted(folder) + " holds no files to pack");
        return 0;
    }
    std::sort(walk.files.begin(), walk.files.end(),
              [](const InputFile &a, const InputFile &b) { return InstallPath(a) < InstallPath(b); });
    *files = walk.files;
    return 1;
}
