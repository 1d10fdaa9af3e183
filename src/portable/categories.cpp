// The category table.
#include "categories.h"

#include "path_text.h"

// Rows stand in code order, so each row's code equals its index, which CategorySubfolder relies on
// when it indexes by code.
const CategoryInfo kCategories[6] = {
    {CategoryLanguages, "Languages\\", "languages"},
    {CategoryRoot, nullptr, "root"},
    {CategoryHelp, "Help\\", "help"},
    {CategoryPlugins, "Plugins\\", "plugins"},
    {CategoryPluginsEcw, "Plugins\\Ecw\\", "plugins-ecw"},
    {CategoryPluginsAdobe8bf, "Plugins\\Adobe 8BF\\", "plugins-8bf"},
};

const char *CategorySubfolder(int32_t category)
{
    // As unsigned, a negative code wraps to a large value, so one comparison refuses both ends: -1
    // becomes 0xFFFFFFFF, beyond 6.
    uint32_t code = (uint32_t)category;
    if (code >= sizeof kCategories / sizeof kCategories[0]) return nullptr;
    return kCategories[code].subfolder;
}

int AppendInstallPath(char *buffer, size_t size, int32_t category, const char *name)
{
    const char *subfolder = CategorySubfolder(category);
    // The name is appended only after the folder text fits; code 1 has no folder text and goes
    // straight to the name.
    return (subfolder == nullptr || AppendPathText(buffer, size, subfolder)) && AppendPathText(buffer, size, name);
}
