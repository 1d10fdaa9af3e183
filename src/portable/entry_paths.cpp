// Entry path composition: destination, category subfolder and name joined without separators, never cut.
#include "entry_paths.h"

#include <string.h>
#include "package_format.h"
#include "categories.h"
#include "path_text.h"

int ComposeEntryPaths(const char *destination, int32_t category, const char *name, char *folder, char *path)
{
    if (strnlen(name, PATH_TEXT_SIZE) >= PATH_TEXT_SIZE) return 0;
    return CopyPathText(folder, PATH_TEXT_SIZE, destination) && AppendInstallPath(folder, PATH_TEXT_SIZE, category, "") &&
           CopyPathText(path, PATH_TEXT_SIZE, destination) && AppendInstallPath(path, PATH_TEXT_SIZE, category, name);
}
