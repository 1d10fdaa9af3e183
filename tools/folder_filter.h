// What --from leaves out: what file managers and editors leave behind, and the author's --exclude patterns.
#ifndef FOLDER_FILTER_H
#define FOLDER_FILTER_H

#include <string>
#include <vector>

// Why an item of the folder is left out, or "" when it is packed. name is the item's own name, relativePath its
// path below the folder with '/' between names (Help/old.htm). Each pattern (--exclude) is matched against both.
std::string LeftOutBecause(const std::vector<std::string> &patterns, const std::string &name,
                           const std::string &relativePath);

// The names that file managers leave in every folder, which --from leaves out: "Thumbs.db, ehthumbs.db, ...".
std::string LeftBehindNamesText();

// 1 when text matches pattern: '*' stands for any run of characters, '?' for one, and letters match in any ASCII
// case, as the installer's folders ignore case. The same on every system, unlike the systems' own matchers.
int GlobMatches(const char *pattern, const char *text);

#endif
