// File and folder access for the builder: what the Windows and the POSIX halves share, built on what each gives.
#include "folder_access.h"

#include "folder_access_system.h"

std::string JoinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty() || EndsInSeparator(folder)) return folder + name;
    return folder + kPathSeparator + name;
}

std::string NativeFolderText(const std::string &folderText)
{
    std::string native = folderText;
    for (char &c : native)
        if (c == '\\') c = kPathSeparator;
    return native;
}

std::string ParentOfFullPath(const std::string &path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && EndsInSeparator(trimmed) && trimmed[trimmed.size() - 1] != ':')
        trimmed.pop_back();
    size_t folderPart = FolderPartOf(trimmed);
    if (folderPart == 0 || folderPart == trimmed.size()) return std::string();
    std::string parent = trimmed.substr(0, folderPart);
    // A root keeps its separator ("/", "C:\\"); any other folder is named without one.
    if (parent.size() > 1 && !(parent.size() == 3 && parent[1] == ':')) parent.pop_back();
    return parent;
}

int LiesInside(const std::string &path, const std::string &folder)
{
    // Every folder above path, by its full spelling; each is compared with folder as a file, so that another
    // spelling, a link or a letter case that the system ignores is found too.
    for (std::string above = ParentOfFullPath(FullPath(path)); !above.empty(); above = ParentOfFullPath(above))
        if (SameFile(above, folder)) return 1;
    return 0;
}
