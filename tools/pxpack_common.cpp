// What every pxpack command shares: names as the installer sees them, temporary files.
#include "pxpack_common.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "../src/portable/categories.h"
#include "numbered_name.h"
#include "../src/portable/package_format.h"
#include "folder_access.h"
#include "package_text.h"
#include "printable_text.h"
#include "unicode_text.h"

static const int kCategoryCount = (int)(sizeof kCategories / sizeof kCategories[0]);

const char *CategoryName(int32_t code)
{
    for (int i = 0; i < kCategoryCount; i++)
        if (kCategories[i].code == code) return kCategories[i].builderName;
    return "unknown";
}

std::string NameProblemWithPlace(NameProblem problem, const char *name, size_t width, unsigned codePage)
{
    std::string text = NameProblemText(problem);
    // Which character, and where: the name as the author reads it, counted in characters.
    size_t place = 0;
    std::string readable = ReadableText(name, width, codePage);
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
    return problem == NameFine ? std::string() : NameProblemWithPlace(problem, name.c_str(), name.size(), traits.codePage);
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
