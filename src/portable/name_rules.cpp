// Entry-name rules shared by the install run and every pxpack command: containment, and the names Windows creates.
#include "name_rules.h"

#include <string.h>
#include "ascii_case.h"
#include "number_text.h"
#include "categories.h"
#include "package_format.h"

// The shortest folder any destination can be: a drive root. A name that does not fit below it fits nowhere.
static const char kShortestDestination[] = "C:\\";

// Windows opens a device rather than a file in any folder for these names, with or without an extension:
// the bytes would go to the device (a serial port, say) and still count as installed.
static int IsDeviceName(const char *component, int length, const CodePageTraits *traits)
{
    int base = 0;
    while (base < length && component[base] != '.') base++;
    while (base > 0 && component[base - 1] == ' ') base--;
    if (base < 3) return 0;
    char upper[3];
    for (int i = 0; i < 3; i++) upper[i] = UpperAsciiChar(component[i]);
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
            while (i < deviceLength && UpperAsciiChar(component[i]) == device[i]) i++;
            if (i == deviceLength) return 1;
        }
        return 0;
    }
    const char *digit = component + 3;
    int digitLength = base - 3;
    // COM0 and LPT0 are reserved beside COM1 to COM9 and LPT1 to LPT9.
    if (digitLength == 1 && digit[0] >= '0' && digit[0] <= '9') return 1;
    for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; i++) {
        const char *spelled = traits->superscriptDigit[i];
        size_t spelledLength = strnlen(spelled, SUPERSCRIPT_SPELLING_SIZE);
        if (spelledLength > 0 && spelledLength < SUPERSCRIPT_SPELLING_SIZE && (size_t)digitLength == spelledLength &&
            memcmp(digit, spelled, spelledLength) == 0)
            return 1;
    }
    return 0;
}

void SetAsciiTraits(CodePageTraits *traits, unsigned codePage)
{
    memset(traits, 0, sizeof *traits);
    traits->codePage = codePage;
    for (int b = 0; b < 256; b++) traits->singleUpper[b] = (uint16_t)(unsigned char)UpperAsciiChar((char)b);
}

// A part of a name holds at most this many characters; every character of an ANSI code page is one UTF-16 unit,
// which is what the file systems count. (The proposed destination's folder part is bounded in bytes instead,
// HOST_FOLDER_PART_BYTES: that bounds a text in a buffer, not a name on a disk.)
#define MAX_PART_CHARACTERS 255

// The character at text (left bytes, at least one): its length in bytes, 0 for a lead byte that makes no character
// with the byte after it; *unit gets its upper case as the file system compares it.
static size_t ReadCharacter(const char *text, size_t left, const CodePageTraits *traits, uint16_t *unit)
{
    unsigned char first = (unsigned char)text[0];
    if (!traits->lead.isLead[first]) {
        *unit = traits->singleUpper[first];
        return 1;
    }
    unsigned char second = left >= 2 ? (unsigned char)text[1] : 0;
    if (first < FIRST_LEAD_BYTE || second < LOWEST_TRAIL_BYTE) return 0;
    *unit = traits->doubleUpper[first - FIRST_LEAD_BYTE][second - LOWEST_TRAIL_BYTE];
    return *unit != 0 ? 2 : 0;
}

// What the walk over one part of a name has seen.
struct NamePart {
    size_t start;           // its first byte in the name
    size_t bytes;
    size_t characters;
    size_t dots;
    size_t lastDot;         // the byte after the part's start where its last dot is (when dots > 0)
    size_t baseTilde;       // the same for its last '~' before any dot (when baseTildes > 0)
    size_t baseTildes;
    int notInShortNames;    // a space or one of + , ; = [ ], which no short name holds
};

// A short name: at most 8 bytes before its one dot and 3 after it, as the OEM code page spells it (its characters
// take as many bytes in the ANSI code page).
#define SHORT_NAME_BASE_BYTES 8
#define SHORT_NAME_EXTENSION_BYTES 3

// 1 for a part shaped like a short name that Windows or Wine makes up for a longer name: an 8.3 name whose base ends
// in a '~' and letters or digits after at least one character of the long name ("LONGPL~1", "LONGPL~12" and the
// hashed "LO1A2B~1" from Windows, "LONG~OWB" from Wine). In a folder that holds the longer name, such a name opens
// that file or folder, which may be another entry's. Names of that shape are seldom chosen by hand; names with a
// '~' elsewhere (a leading '~', a space, a long base) are left alone, as no short name looks like them.
static int HasShortNameShape(const char *name, const NamePart *part)
{
    if (part->baseTildes == 0 || part->dots > 1 || part->notInShortNames) return 0;
    size_t base = part->dots == 1 ? part->lastDot : part->bytes;
    size_t extension = part->dots == 1 ? part->bytes - part->lastDot - 1 : 0;
    if (base > SHORT_NAME_BASE_BYTES || extension > SHORT_NAME_EXTENSION_BYTES) return 0;
    size_t tilde = part->baseTilde;
    if (tilde == 0 || tilde + 1 >= base) return 0;
    for (size_t i = tilde + 1; i < base; i++) {
        char c = name[part->start + i];
        int letterOrDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letterOrDigit) return 0;
    }
    return 1;
}

// The problems that a part shows once it is read whole, or NameFine.
static NameProblem PartProblem(const char *name, const NamePart *part, const CodePageTraits *traits)
{
    if (part->bytes == 0) return NameEmpty;
    PartEnd end = PartEnding(name + part->start, part->bytes, &traits->lead);
    if (end == PartEndOnlyDotsAndSpaces) return NameDotsOnly;
    if (end == PartEndDotOrSpace) return NameEndsInDotOrSpace;
    if (IsDeviceName(name + part->start, (int)part->bytes, traits)) return NameDevice;
    if (part->characters > MAX_PART_CHARACTERS) return NamePartTooLong;
    if (HasShortNameShape(name, part)) return NameShortNameShape;
    return NameFine;
}

// 1 when the name's install path is a category folder in any letter case ("Plugins" of the root, "ecw" of
// Plugins): the installer makes that folder for other entries, so no file can stand there, and one that did would
// make every entry of that folder fail. The name has whole characters and fits below a drive root.
static int IsCategoryFolder(const char *name, int32_t category, const CodePageTraits *traits)
{
    char path[PATH_TEXT_SIZE] = "";
    if (!AppendInstallPath(path, sizeof path, category, name)) return 0;
    uint16_t key[PATH_TEXT_SIZE];
    int units = NameKey(path, traits, key, PATH_TEXT_SIZE);
    if (units <= 0) return 0;
    for (const CategoryInfo &info : kCategories) {
        if (info.subfolder == NULL) continue;
        // The folder's key ends in the backslash of its text; the path's has none after the folder's name.
        uint16_t folderKey[PATH_TEXT_SIZE];
        int folderUnits = NameKey(info.subfolder, traits, folderKey, PATH_TEXT_SIZE);
        if (folderUnits == units + 1 && memcmp(key, folderKey, (size_t)units * sizeof key[0]) == 0) return 1;
    }
    return 0;
}

NameProblem CheckEntryName(const char *name, int32_t category, const CodePageTraits *traits)
{
    size_t length = strnlen(name, PATH_TEXT_SIZE);
    if (length == 0) return NameEmpty;
    if (IsPathSeparator(name[0])) return NameRooted;
    int holdsFolder = 0;
    NamePart part = {0, 0, 0, 0, 0, 0, 0, 0};
    // A separator is a separator only where a character begins: a trail byte may equal any ASCII character from
    // '@' on, '\\' and '|' among them, and is part of a letter.
    for (size_t i = 0; i <= length;) {
        uint16_t unit = 0;
        size_t size = i < length ? ReadCharacter(name + i, length - i, traits, &unit) : 1;
        if (size == 0) return NameBrokenCharacter;
        if (i == length || (size == 1 && IsPathSeparator(name[i]))) {
            NameProblem problem = PartProblem(name, &part, traits);
            if (problem != NameFine) return problem;
            if (i < length) holdsFolder = 1;
            part = {i + 1, 0, 0, 0, 0, 0, 0, 0};
            i++;
            continue;
        }
        char c = size == 1 ? name[i] : 0;
        if (size == 1 && (unsigned char)c < 0x20) return NameControlCharacter;
        if (size == 1 && IsForbiddenNameCharacter(c)) return NameForbiddenCharacter;
        if (c == '.') {
            part.dots++;
            part.lastDot = part.bytes;
        }
        if (c == '~' && part.dots == 0) {
            part.baseTildes++;
            part.baseTilde = part.bytes;
        }
        if (c != 0 && strchr(" +,;=[]", c) != NULL) part.notInShortNames = 1;
        part.bytes += size;
        part.characters++;
        i += size;
    }
    const char *subfolder = CategorySubfolder(category);
    size_t total = strlen(kShortestDestination) + (subfolder != NULL ? strlen(subfolder) : 0) + length;
    if (length >= PATH_TEXT_SIZE || total > MAX_NAME_LENGTH) return NameTooLong;
    if (IsCategoryFolder(name, category, traits)) return NameCategoryFolder;
    return holdsFolder ? NameHoldsFolder : NameFine;
}

const char *NameProblemText(NameProblem problem)
{
    switch (problem) {
    case NameFine: return "is fine";
    case NameEmpty: return "is empty or has an empty folder part";
    case NameRooted: return "begins with a separator";
    case NameBrokenCharacter: return "holds a byte that begins a character of two bytes without a valid second one";
    case NameForbiddenCharacter: return "holds one of " FORBIDDEN_NAME_CHARACTERS ", which no Windows file name holds";
    case NameControlCharacter: return "holds a control character";
    case NameDotsOnly: return "has a part of only dots and spaces, which names a folder, not a file";
    case NameEndsInDotOrSpace: return "ends in a dot or a space, which Windows drops, so the file gets another name";
    case NameDevice: return "is a device name (NUL, CON, COM1, ...), which Windows opens instead of a file";
    case NamePartTooLong: return "has a part of more than " NUMBER_TEXT(MAX_PART_CHARACTERS)
                                  " characters, which no Windows file system holds";
    case NameShortNameShape:
        return "has a part shaped like a short name with a ~ (such as LONGNA~1.DLL), which Windows may take for "
               "another file's or folder's name";
    case NameTooLong: return "is too long for its category folder below a drive root ("
                              NUMBER_TEXT(MAX_NAME_LENGTH) " characters in all)";
    case NameCategoryFolder:
        return "is a category folder (Languages, Help, Plugins, Plugins\\Ecw or Plugins\\Adobe 8BF), which the "
               "installer makes, so no file can stand there";
    case NameHoldsFolder: return "holds a folder, which the installer does not make";
    }
    return "is refused";
}

int NameKey(const char *text, const CodePageTraits *traits, uint16_t *key, size_t keySize)
{
    size_t length = strlen(text);
    size_t units = 0;
    for (size_t i = 0; i < length; units++) {
        uint16_t unit = 0;
        size_t size = ReadCharacter(text + i, length - i, traits, &unit);
        if (size == 0 || units + 1 >= keySize) return -1;
        key[units] = size == 1 && IsPathSeparator(text[i]) ? (uint16_t)'\\' : unit;
        i += size;
    }
    if (keySize == 0) return -1;
    key[units] = 0;
    return (int)units;
}

int CompareNameKeys(const uint16_t *a, const uint16_t *b)
{
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return (int)*a - (int)*b;
}
