// The key under which an install path is the same file in any letter case.
#include "install_path_map.h"

#include <vector>
#include "categories.h"

std::string InstallPathKey(int32_t category, const std::string &name, const CodePageTraits &traits)
{
    const char *subfolder = CategorySubfolder(category);
    std::string path = (subfolder != NULL ? subfolder : "") + name;
    std::vector<uint16_t> key(path.size() + 1);
    int units = NameKey(path.c_str(), &traits, key.data(), key.size());
    // A name of broken characters is refused before any key is asked for: its own bytes serve.
    if (units < 0) return path;
    return std::string((const char *)key.data(), (size_t)units * sizeof key[0]);
}
