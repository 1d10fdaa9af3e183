// What every pxpack command shares: messages, names as the installer sees them, temporary files.
#include "pxpack_common.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "../src/install/categories.h"
#include "../src/package/package_format.h"
#include "code_page.h"
#include "folder_access.h"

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

static unsigned textCodePage = 0;

void SetTextCodePage(unsigned codePage)
{
    textCodePage = codePage;
}

std::string ReadableText(const char *field, size_t width)
{
    std::string bytes(field, strnlen(field, width));
    std::string converted;
    if (textCodePage != 0 && FromCodePage(bytes, textCodePage, &converted)) return converted;
    return bytes;
}

std::string PrintableText(const char *field, size_t width)
{
    std::string bytes = ReadableText(field, width);
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += (char)c;
        }
    }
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
    std::vector<uint16_t> key(path.size() + 1);
    int units = NameKey(path.c_str(), &traits, key.data(), key.size());
    // A name of broken characters is refused before any key is asked for: its own bytes serve.
    if (units < 0) return path;
    return std::string((const char *)key.data(), (size_t)units * sizeof key[0]);
}

FILE *CreateTemporaryFile(const std::string &base, std::string *name, std::string *reason)
{
    for (int i = 0; i < 1000; i++) {
        *name = i == 0 ? base : base + std::to_string(i);
        int taken = 0;
        FILE *stream = CreateNewFile(*name, &taken, reason);
        if (stream != NULL || !taken) return stream;
    }
    *reason = "no temporary name is free beside " + Quoted(base);
    return NULL;
}
