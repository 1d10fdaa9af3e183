// Entry-name rules shared by the install run and the package builder: containment, and the names Windows creates.
#include "name_rules.h"

#include <string.h>
#include "categories.h"
#include "../package/package_format.h"

// The shortest folder any destination can be: a drive root. A name that does not fit below it fits nowhere.
static const char kShortestDestination[] = "C:\\";

static char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Windows opens a device rather than a file in any folder for these names, with or without an extension:
// the bytes would go to the device (a serial port, say) and still count as installed. traits may be NULL,
// for the containment rule, which knows no code page; then only the ASCII digits count after COM and LPT.
static int IsDeviceName(const char *component, int length, const CodePageTraits *traits)
{
    int base = 0;
    while (base < length && component[base] != '.') base++;
    while (base > 0 && component[base - 1] == ' ') base--;
    if (base < 3) return 0;
    char upper[3];
    for (int i = 0; i < 3; i++) upper[i] = UpperAscii(component[i]);
    if (base == 3) {
        static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
        for (const char *device : kDevices)
            if (memcmp(upper, device, 3) == 0) return 1;
        return 0;
    }
    if (memcmp(upper, "COM", 3) != 0 && memcmp(upper, "LPT", 3) != 0) {
        // The console's own two names.
        static const char *const kConsoleDevices[] = {"CONIN$", "CONOUT$"};
        for (const char *device : kConsoleDevices) {
            size_t deviceLength = strlen(device);
            if ((size_t)base != deviceLength) continue;
            size_t i = 0;
            while (i < deviceLength && UpperAscii(component[i]) == device[i]) i++;
            if (i == deviceLength) return 1;
        }
        return 0;
    }
    const char *digit = component + 3;
    int digitLength = base - 3;
    if (digitLength == 1 && digit[0] >= '1' && digit[0] <= '9') return 1;
    if (traits == NULL) return 0;
    for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; i++) {
        const char *spelled = traits->superscriptDigit[i];
        size_t spelledLength = strnlen(spelled, SUPERSCRIPT_SPELLING_SIZE);
        if (spelledLength > 0 && spelledLength < SUPERSCRIPT_SPELLING_SIZE && (size_t)digitLength == spelledLength &&
            memcmp(digit, spelled, spelledLength) == 0)
            return 1;
    }
    return 0;
}

int IsContainedName(const char *name)
{
    if (IsPathSeparator(name[0])) return 0;
    int componentLength = 0;
    int componentOnlyDotsAndSpaces = 1;
    for (const char *p = name;; p++) {
        char c = *p;
        if (c == ':') return 0;
        if (c == '\0' || IsPathSeparator(c)) {
            if (componentLength > 0 && componentOnlyDotsAndSpaces) return 0;
            if (IsDeviceName(p - componentLength, componentLength, NULL)) return 0;
            if (c == '\0') return 1;
            componentLength = 0;
            componentOnlyDotsAndSpaces = 1;
            continue;
        }
        componentLength++;
        if (c != '.' && c != ' ') componentOnlyDotsAndSpaces = 0;
    }
}

void SetAsciiTraits(CodePageTraits *traits, unsigned codePage)
{
    memset(traits, 0, sizeof *traits);
    traits->codePage = codePage;
    for (int b = 0; b < 256; b++) traits->upper[b] = (unsigned char)UpperAscii((char)b);
}

// 1 when text (left bytes, at least one) begins with a character of two bytes: the same reading of the code page
// as every separator test of path texts.
static int IsDoubleByte(const char *text, size_t left, const CodePageTraits *traits)
{
    return left >= 2 && PathCharLength(text, &traits->lead) == 2;
}

// The problem of one component (length bytes, no separator), or NameFine.
static NameProblem ComponentProblem(const char *component, int length, const CodePageTraits *traits)
{
    if (length == 0) return NameEmpty;
    int onlyDotsAndSpaces = 1;
    int lastCharacterAt = 0;
    for (int i = 0; i < length; i++) {
        unsigned char c = (unsigned char)component[i];
        lastCharacterAt = i;
        // A trail byte may equal any ASCII character from '@' on ('\\' and '|' among them); it is part of a letter.
        if (IsDoubleByte(component + i, (size_t)(length - i), traits)) {
            onlyDotsAndSpaces = 0;
            i++;
            continue;
        }
        if (c < 0x20) return NameControlCharacter;
        if (strchr("<>:\"|?*", (char)c) != NULL) return NameForbiddenCharacter;
        if (c != '.' && c != ' ') onlyDotsAndSpaces = 0;
    }
    if (onlyDotsAndSpaces) return NameDotsOnly;
    char last = component[lastCharacterAt];
    if (lastCharacterAt == length - 1 && (last == '.' || last == ' ')) return NameEndsInDotOrSpace;
    if (IsDeviceName(component, length, traits)) return NameDevice;
    return NameFine;
}

NameProblem CheckEntryName(const char *name, int32_t category, const CodePageTraits *traits)
{
    size_t length = strnlen(name, PATH_TEXT_SIZE);
    if (length == 0) return NameEmpty;
    if (IsPathSeparator(name[0])) return NameRooted;
    int holdsFolder = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; i++) {
        // A separator is a separator only where a character begins.
        if (i < length && IsDoubleByte(name + i, length - i, traits)) {
            i++;
            continue;
        }
        if (i < length && !IsPathSeparator(name[i])) continue;
        NameProblem problem = ComponentProblem(name + start, (int)(i - start), traits);
        if (problem != NameFine) return problem;
        if (i < length) holdsFolder = 1;
        start = i + 1;
    }
    const char *subfolder = CategorySubfolder(category);
    size_t total = strlen(kShortestDestination) + (subfolder != NULL ? strlen(subfolder) : 0) + length;
    if (length >= PATH_TEXT_SIZE || total > MAX_NAME_LENGTH) return NameTooLong;
    return holdsFolder ? NameHoldsFolder : NameFine;
}

const char *NameProblemText(NameProblem problem)
{
    switch (problem) {
    case NameFine: return "is fine";
    case NameEmpty: return "is empty or has an empty folder part";
    case NameRooted: return "begins with a separator";
    case NameForbiddenCharacter: return "holds one of < > : \" | ? *, which no Windows file name holds";
    case NameControlCharacter: return "holds a control character";
    case NameDotsOnly: return "has a part of only dots and spaces, which names a folder, not a file";
    case NameEndsInDotOrSpace: return "ends in a dot or a space, which Windows drops, so the file gets another name";
    case NameDevice: return "is a device name (NUL, CON, COM1, ...), which Windows opens instead of a file";
    case NameTooLong: return "is too long for its category folder below a drive root (259 characters in all)";
    case NameHoldsFolder: return "holds a folder, which the installer does not make";
    }
    return "is refused";
}

int FoldNameCase(const char *name, const CodePageTraits *traits, char *folded, size_t size)
{
    size_t length = strnlen(name, size);
    if (length >= size) return 0;
    for (size_t i = 0; i < length; i++) {
        if (IsDoubleByte(name + i, length - i, traits)) {
            folded[i] = name[i];
            folded[i + 1] = name[i + 1];
            i++;
            continue;
        }
        folded[i] = (char)traits->upper[(unsigned char)name[i]];
    }
    folded[length] = '\0';
    return 1;
}
