// The key under which an install path is the same file in any letter case.
#include "install_path_map.h"

#include <vector>
#include "../src/portable/categories.h"
#include "../src/portable/package_format.h"

std::string InstallPathKey(int32_t category, const std::string &name, const CodePageTraits &traits)
{
    // Room for any category folder and the whole name, however long: the name rule judges its length, not the key.
    std::vector<char> text(PATH_TEXT_SIZE + name.size() + 1, '\0');
    AppendInstallPath(text.data(), text.size(), category, name.c_str());
    std::string path = text.data();
    std::vector<uint16_t> key(path.size() + 1);
    int units = NameKey(path.c_str(), &traits, key.data(), key.size());
    // A name of broken characters is refused before any key is asked for: its own bytes serve.
    if (units < 0) return path;
    return std::string((const char *)key.data(), (size_t)units * sizeof key[0]);
}
