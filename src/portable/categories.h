// The entry categories: codes, the subfolder each installs into, and the names the builder accepts.
#ifndef CATEGORIES_H
#define CATEGORIES_H

#include <stddef.h>
#include <stdint.h>

enum EntryCategory {
    CategoryLanguages = 0,
    CategoryRoot = 1,
    CategoryHelp = 2,
    CategoryPlugins = 3,
    CategoryPluginsEcw = 4,
    CategoryPluginsAdobe8bf = 5
};

struct CategoryInfo {
    int32_t code;
    const char *subfolder;    // folder text below the destination, NULL for the destination itself
    const char *builderName;  // how package authors name the category on the builder's command line
};

extern const CategoryInfo kCategories[6];

// The subfolder text of a code, or NULL when the entry goes into the destination itself
// (code 1 and every code outside the table, compared as unsigned).
const char *CategorySubfolder(int32_t category);

// Appends to the text in buffer (size bytes) the install path of a name of the category: its folder text, none for
// the destination itself, then the name. 0 when that does not fit; the text may then hold the folder alone.
int AppendInstallPath(char *buffer, size_t size, int32_t category, const char *name);

#endif
