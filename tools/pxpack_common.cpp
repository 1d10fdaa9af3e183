// What every pxpack command shares: messages, letter case as the installer's folders see it, and putting a
// finished file in its place.
#include "pxpack_common.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include "../src/install/categories.h"
#include "../src/package/package_format.h"

void PrintError(const std::string &message)
{
    fprintf(stderr, "pxpack: %s\n", message.c_str());
}

std::string Quoted(const std::string &text)
{
    return "'" + text + "'";
}

// Only ASCII letters fold: the installer's folder and category names are ASCII.
char LowerAsciiChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

int EqualIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (LowerAsciiChar(*a) != LowerAsciiChar(*b)) return 0;
    return *a == *b;
}

std::string LowerAscii(std::string text)
{
    for (char &c : text) c = LowerAsciiChar(c);
    return text;
}

static const int kCategoryCount = (int)(sizeof kCategories / sizeof kCategories[0]);

const char *CategoryName(int32_t code)
{
    for (int i = 0; i < kCategoryCount; i++)
        if (kCategories[i].code == code) return kCategories[i].builderName;
    return "unknown";
}

std::string InstallNameProblem(const std::string &name, int32_t category, const CodePageTraits &traits)
{
    if (name.find('\0') != std::string::npos) return NameProblemText(NameControlCharacter);
    if (name.size() >= PATH_TEXT_SIZE) return NameProblemText(NameTooLong);
    NameProblem problem = CheckEntryName(name.c_str(), category, &traits);
    return problem == NameFine ? std::string() : NameProblemText(problem);
}

std::string InstallPathKey(int32_t category, const std::string &name, const CodePageTraits &traits)
{
    const char *subfolder = CategorySubfolder(category);
    std::string path = (subfolder != NULL ? subfolder : "") + name;
    std::string folded(path.size() + 1, '\0');
    if (!FoldNameCase(path.c_str(), &traits, &folded[0], folded.size())) return path;
    folded.resize(path.size());
    return folded;
}

int FileOpens(const std::string &path)
{
    FILE *stream = fopen(path.c_str(), "rb");
    if (stream == NULL) return 0;
    fclose(stream);
    return 1;
}

// A name beside base that no file has yet, so that no file of the user's is overwritten or removed.
int UnusedName(const std::string &base, std::string *name)
{
    for (int i = 0; i < 1000; i++) {
        *name = i == 0 ? base : base + std::to_string(i);
        if (!FileOpens(*name)) return 1;
    }
    return 0;
}

// POSIX rename replaces the target; the Windows run-time refuses an existing one, so there the old file
// is moved aside first and put back if the new one cannot take its place.
int MoveIntoPlace(const std::string &temporary, const std::string &output, std::string *error)
{
    if (rename(temporary.c_str(), output.c_str()) == 0) return 1;
    std::string firstReason = strerror(errno);
    std::string aside;
    if (!FileOpens(output) || !UnusedName(output + ".pxpack-old", &aside) ||
        rename(output.c_str(), aside.c_str()) != 0) {
        *error = "cannot write " + Quoted(output) + ": " + firstReason;
        return 0;
    }
    if (rename(temporary.c_str(), output.c_str()) != 0) {
        *error = "cannot replace " + Quoted(output) + ": " + strerror(errno);
        if (rename(aside.c_str(), output.c_str()) != 0)
            *error += "; the previous file is kept as " + Quoted(aside);
        return 0;
    }
    if (remove(aside.c_str()) != 0)
        PrintError("warning: the previous " + Quoted(output) + " is left as " + Quoted(aside));
    return 1;
}
