// The junk list and --exclude matching for --from.
#include "folder_filter.h"

#include "printable_text.h"
#include "../src/portable/ascii_case.h"

// Files that file managers leave in every folder they show; matched in any letter case.
static const char *const kLeftBehindNames[] = {"Thumbs.db", "ehthumbs.db", "desktop.ini"};

std::string LeftBehindNamesText()
{
    std::string text;
    for (const char *leftBehind : kLeftBehindNames) text += (text.empty() ? "" : ", ") + std::string(leftBehind);
    return text;
}

int GlobMatches(const char *pattern, const char *text)
{
    // Where the last '*' was and the text it has taken up to now: on a mismatch it takes one more character.
    const char *star = NULL;
    const char *resume = NULL;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern != '\0' && (*pattern == '?' || UpperAsciiChar(*pattern) == UpperAsciiChar(*text))) {
            pattern++;
            text++;
        } else if (star != NULL) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*') pattern++;
    return *pattern == '\0';
}

std::string LeftOutBecause(const std::vector<std::string> &patterns, const std::string &name,
                           const std::string &relativePath)
{
    // Hidden files and folders (.DS_Store, .git) and editors' backups (Glow.htm~) are never meant for the user.
    if (!name.empty() && name[0] == '.') return "a hidden name";
    if (!name.empty() && name[name.size() - 1] == '~') return "an editor's backup";
    for (const char *leftBehind : kLeftBehindNames)
        if (EqualIgnoringAsciiCase(name.c_str(), leftBehind)) return "left behind by a file manager";
    for (const std::string &pattern : patterns)
        if (GlobMatches(pattern.c_str(), name.c_str()) || GlobMatches(pattern.c_str(), relativePath.c_str()))
            return "matches --exclude " + Quoted(pattern);
    return std::string();
}
