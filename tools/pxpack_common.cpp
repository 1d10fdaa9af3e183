// What every pxpack command shares: messages, names as the installer sees them, temporary files.
#include "pxpack_common.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "../src/portable/categories.h"
#include "../src/portable/code_page_fit.h"
#include "numbered_name.h"
#include "../src/portable/package_format.h"
#include "code_page.h"
#include "folder_access.h"
#include "progress_line.h"
#include "unicode_text.h"

void PrintError(const std::string &message)
{
    ProgressClear();
    fprintf(stderr, "pxpack: %s\n", message.c_str());
}

static bool quietRun = false;

void SetQuiet(bool quiet)
{
    quietRun = quiet;
}

bool Quiet()
{
    return quietRun;
}

void PrintNote(const std::string &message)
{
    if (quietRun) return;
    ProgressClear();
    fprintf(stderr, "pxpack: note: %s\n", message.c_str());
}

std::string Quoted(const std::string &text)
{
    return "'" + PrintableUtf8(text) + "'";
}

std::string PrintableUtf8(const std::string &bytes)
{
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

static unsigned textCodePage = 0;

static bool textCodePageChosen = false;

void SetTextCodePage(unsigned codePage)
{
    textCodePage = codePage;
}

unsigned TextCodePage()
{
    return textCodePage;
}

void SetTextCodePageChosen(bool chosen)
{
    textCodePageChosen = chosen;
}

static bool textCodePageRecorded = false;

void SetTextCodePageRecorded(bool recorded)
{
    textCodePageRecorded = recorded;
}

bool TextCodePageRecorded()
{
    return textCodePageRecorded;
}

std::string ReadingCodePage(const char *packageName, const char *packageVersion, const EntryRecord *records,
                            int32_t count)
{
    std::string text = std::to_string(textCodePage);
    if (textCodePageChosen) return text;
    if (textCodePageRecorded) return text + ", recorded in the package";
    int outside = (OutsideAscii(packageName, PACKAGE_NAME_SIZE) ? 1 : 0) +
                  (OutsideAscii(packageVersion, PACKAGE_VERSION_SIZE) ? 1 : 0);
    for (int32_t i = 0; i < count; i++) outside += OutsideAscii(records[i].name, sizeof records[i].name) ? 1 : 0;
    text += ", the default";
    if (outside > 0 && !quietRun)
        text += " (" + std::to_string(outside) + (outside == 1 ? " text is" : " texts are") +
                " not ASCII: if a name looks wrong, give the package's code page with --codepage N)";
    return text;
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
    return PrintableUtf8(ReadableText(field, width));
}

static const int kCategoryCount = (int)(sizeof kCategories / sizeof kCategories[0]);

const char *CategoryName(int32_t code)
{
    for (int i = 0; i < kCategoryCount; i++)
        if (kCategories[i].code == code) return kCategories[i].builderName;
    return "unknown";
}

std::string NameProblemWithPlace(NameProblem problem, const char *name, size_t width)
{
    std::string text = NameProblemText(problem);
    // Which character, and where: the name as the author reads it, counted in characters.
    size_t place = 0;
    std::string readable = ReadableText(name, width);
    // The name rule stopped at the first character that no name holds, so that one is the character it found.
    if (problem == NameForbiddenCharacter || problem == NameControlCharacter)
        place = FirstCharacterOf(readable, IsForbiddenNameCharacter);
    if (place > 0) text += ": " + CharacterAt(CharactersOf(readable)[place - 1], place);
    return text;
}

std::string InstallNameProblem(const std::string &name, int32_t category, const CodePageTraits &traits)
{
    if (name.find('\0') != std::string::npos) return NameProblemText(NameControlCharacter);
    if (name.size() >= PATH_TEXT_SIZE) return NameProblemText(NameTooLong);
    NameProblem problem = CheckEntryName(name.c_str(), category, &traits);
    return problem == NameFine ? std::string() : NameProblemWithPlace(problem, name.c_str(), name.size());
}

std::string OneFileReason(const std::string &name, const std::string &other)
{
    if (name == other) return "the same name twice";
    std::string composed, otherComposed;
    ComposedText(name, &composed);
    ComposedText(other, &otherComposed);
    if (composed == otherComposed)
        return "one name written in two Unicode forms, such as 'e' with a combining accent and the letter 'é'";
    return "Windows takes both names for one file";
}

// The installer has a loop of its own (CreateTemporaryNextTo): its names are drawn, as no later run looks for them,
// while these are numbered, so that the builder's next run finds what a killed one left and removes it.
FILE *CreateTemporaryFile(HeldFolder *folder, const std::string &base, std::string *name, std::string *reason)
{
    for (int attempt = 0; attempt < MAX_NUMBERED_TEMPORARIES; attempt++) {
        *name = NumberedTemporaryName(base, attempt);
        int taken = 0;
        FILE *stream = folder != NULL ? CreateNewFileIn(folder, *name, &taken, reason) : CreateNewFile(*name, &taken, reason);
        if (stream != NULL || !taken) return stream;
    }
    *reason = "no temporary name is free beside " + Quoted(base);
    return NULL;
}
