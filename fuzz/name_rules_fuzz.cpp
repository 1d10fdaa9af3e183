// libFuzzer target: entry names through the name rule, the record verdict and the install run's path composition in
// a single-byte code page and two double-byte ones, and any text through the separator rules.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "install_path_model.h"
#include "portable/record_verdict.h"
#include "../tools/code_page.h"

// The lead bytes of code page 932: 0x81-0x9F and 0xE0-0xFC; the byte after one may equal a backslash.
static LeadByteTable DoubleByteTable()
{
    LeadByteTable table = kSingleByteCharacters;
    for (unsigned b = 0x81; b <= 0x9F; b++) table.isLead[b] = 1;
    for (unsigned b = 0xE0; b <= 0xFC; b++) table.isLead[b] = 1;
    return table;
}

// The separator rules on any text: a backslash is appended only when the last whole character is not one, and
// afterwards the text ends in one as a whole character.
static void CheckSeparatorRules(const char *text, const LeadByteTable *lead)
{
    size_t length = strlen(text);
    size_t folderPart = FolderPartLength(text, lead);
    REQUIRE(folderPart <= length);
    REQUIRE(folderPart == 0 || text[folderPart - 1] == '\\' || text[folderPart - 1] == '/');
    int ends = EndsInBackslash(text, lead);
    REQUIRE(!ends || (folderPart == length && text[length - 1] == '\\'));
    int absolute = IsAbsoluteFolder(text, lead);
    REQUIRE(!absolute || (length >= 3 && (text[1] == ':' || IsPathSeparator(text[0]))));

    char buffer[PATH_TEXT_SIZE];
    if (!CopyPathText(buffer, sizeof buffer, text)) return;
    int fitted = EnsureTrailingBackslash(buffer, sizeof buffer, lead);
    size_t after = strlen(buffer);
    REQUIRE(memcmp(buffer, text, length) == 0);
    if (!fitted) {
        REQUIRE(after == length && !ends);
        size_t last = 0;
        for (size_t i = 0; i < length; i += PathCharLength(text + i, lead)) last = i;
        REQUIRE(length == PATH_TEXT_SIZE - 1 || (last == length - 1 && lead->isLead[(unsigned char)text[last]]));
        return;
    }
    REQUIRE(after == length + (ends ? 0 : 1));
    REQUIRE(EndsInBackslash(buffer, lead) && FolderPartLength(buffer, lead) == after);
    // Appending a backslash never turns a text into one that names a folder from a root, nor the reverse.
    REQUIRE(IsAbsoluteFolder(buffer, lead) == absolute || length < 3);
}

// The three code pages the names are read in: a single-byte one, and two double-byte ones whose trail bytes reach down
// to '@' (932) and whose lead bytes cover most of the high half (949). From the builder's conversion tables, as the
// builder judges names; the installer fills the same traits from the system's.
static const CodePageTraits *TraitsOf(int selector)
{
    static CodePageTraits traits[3];
    static int loaded = 0;
    if (!loaded) {
        static const unsigned kCodePages[3] = {1252, 932, 949};
        for (int i = 0; i < 3; i++) {
            std::string error;
            REQUIRE(LoadCodePage(kCodePages[i], &traits[i], &error));
        }
        loaded = 1;
    }
    return &traits[selector % 3];
}

// The name with each character of two bytes replaced by one letter: what Windows sees once it has converted the name,
// for the containment model, which reads single bytes. Empty when a character is broken.
static std::string CharacterModel(const char *name, const CodePageTraits *traits, size_t *longestPart)
{
    std::string model;
    size_t part = 0;
    *longestPart = 0;
    size_t length = strlen(name);
    for (size_t i = 0; i < length;) {
        unsigned char first = (unsigned char)name[i];
        if (traits->lead.isLead[first]) {
            unsigned char second = i + 1 < length ? (unsigned char)name[i + 1] : 0;
            if (second < LOWEST_TRAIL_BYTE || traits->doubleUpper[first - FIRST_LEAD_BYTE][second - LOWEST_TRAIL_BYTE] == 0)
                return std::string();
            model += 'X';
            i += 2;
        } else {
            model += name[i];
            i++;
        }
        part = IsPathSeparator(model.back()) ? 0 : part + 1;
        if (part > *longestPart) *longestPart = part;
    }
    return model;
}

// A record of a one- or two-record package.
static EntryRecord RecordOf(int32_t category, const char *name)
{
    EntryRecord record;
    memset(&record, 0, sizeof record);
    record.category = category;
    record.dataSize = 1;
    record.nameLength = (int32_t)strnlen(name, MAX_NAME_LENGTH);
    memcpy(record.name, name, (size_t)record.nameLength);
    return record;
}

// The key of a record's install path, for comparing two records apart from the verdict's own sorting.
static std::u16string KeyOf(const EntryRecord *record, const CodePageTraits *traits)
{
    char path[PATH_TEXT_SIZE];
    uint16_t key[PATH_TEXT_SIZE];
    if (!InstallPathOf(record, path, sizeof path)) return u"?";
    int units = NameKey(path, traits, key, PATH_TEXT_SIZE);
    if (units < 0) return u"?";
    return std::u16string(key, key + units);
}

// Whether a name read byte by byte (a single-byte code page) has a part shaped like a short name that Windows or Wine
// makes up: 8.3, no space nor + , ; = [ ], and a base that ends in a '~' and letters or digits after one character.
static bool HasShortNamePart(const std::string &name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        size_t dot = part.find('.');
        std::string base = part.substr(0, dot);
        std::string extension = dot == std::string::npos ? "" : part.substr(dot + 1);
        size_t tilde = base.rfind('~');
        bool shaped = part.find_first_of(" +,;=[]") == std::string::npos && extension.find('.') == std::string::npos &&
                      base.size() <= 8 && extension.size() <= 3 && tilde != std::string::npos && tilde >= 1 &&
                      tilde + 1 < base.size();
        for (size_t i = tilde + 1; shaped && i < base.size(); i++)
            shaped = (base[i] >= '0' && base[i] <= '9') || (base[i] >= 'A' && base[i] <= 'Z') ||
                     (base[i] >= 'a' && base[i] <= 'z');
        if (shaped) return true;
        start = end + 1;
    }
    return false;
}

// Whether the record's install path is one of the category folders, as the file system compares names.
static bool IsCategoryFolderPath(const EntryRecord *record, const CodePageTraits *traits)
{
    std::u16string key = KeyOf(record, traits);
    for (const CategoryInfo &info : kCategories) {
        if (info.subfolder == NULL) continue;
        uint16_t folderKey[PATH_TEXT_SIZE];
        int units = NameKey(info.subfolder, traits, folderKey, PATH_TEXT_SIZE);
        if (units > 0 && key == std::u16string(folderKey, folderKey + units - 1)) return true;
    }
    return false;
}

// Input: one byte of category (read as a signed code, so negatives and codes past the table come up), one byte of
// destination padding, one byte that picks the code page, then the name; a zero byte ends the name as it would in a
// record, and what follows is a second record: a byte of category and its name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    int32_t category = (int8_t)data[0];
    const CodePageTraits *traits = TraitsOf(data[2]);
    // As the dialog does: the typed folder (a drive and up to 255 characters of padding) made to end in a backslash.
    char destination[PATH_TEXT_SIZE];
    memcpy(destination, "C:\\", 3);
    memset(destination + 3, 'd', data[1]);
    destination[3 + data[1]] = '\0';
    REQUIRE(EnsureTrailingBackslash(destination, sizeof destination, &kSingleByteCharacters));
    size_t destinationLength = strlen(destination);
    REQUIRE(destinationLength == 3 + data[1] + (data[1] > 0 ? 1 : 0) && destination[destinationLength - 1] == '\\');

    // An exactly sized copy, so that reading past the terminating zero is caught.
    size_t nameSize = size - 3;
    char *name = (char *)malloc(nameSize + 1);
    memcpy(name, data + 3, nameSize);
    name[nameSize] = '\0';

    static const LeadByteTable doubleByte = DoubleByteTable();
    CheckSeparatorRules(name, &kSingleByteCharacters);
    CheckSeparatorRules(name, &doubleByte);

    // The builder's rule and the installer's decision: one function, so a package of this one name gets the same
    // answer from both.
    NameProblem problem = CheckEntryName(name, category, traits);
    int accepted = problem == NameFine || problem == NameHoldsFolder;
    EntryRecord records[2] = {RecordOf(category, name), RecordOf(0, "")};
    RecordVerdict verdicts[2];
    REQUIRE(JudgeRecords(1, records, 1, traits, verdicts));
    // A record holds at most MAX_NAME_LENGTH bytes of a longer name, which the rule refuses as too long.
    if (strlen(name) <= MAX_NAME_LENGTH)
        REQUIRE(verdicts[0].fate == (accepted ? RecordInstalled : RecordRefused) && verdicts[0].nameProblem == problem);

    size_t longestPart = 0;
    std::string model = CharacterModel(name, traits, &longestPart);
    if (accepted) {
        // Read by whole characters, an accepted name never leaves the folder it is joined to, has no part longer than
        // a file system holds, and fits below a drive root.
        REQUIRE(!model.empty() && ResolveBelowFolder(model.c_str(), model.size()) == PlacementInside);
        REQUIRE(longestPart <= 255);
        char rootFolder[PATH_TEXT_SIZE];
        char rootPath[PATH_TEXT_SIZE];
        REQUIRE(ComposeEntryPaths("C:\\", category, name, rootFolder, rootPath));
        if (problem == NameFine) REQUIRE(model.find_first_of("\\/") == std::string::npos);
        uint16_t key[PATH_TEXT_SIZE];
        REQUIRE(NameKey(name, traits, key, PATH_TEXT_SIZE) == (int)model.size());
        // Nor does it reach another file by a short name, or stand where the installer makes a folder.
        REQUIRE(!IsCategoryFolderPath(&records[0], traits));
        if (traits->codePage == 1252) REQUIRE(!HasShortNamePart(name));
    }
    if (model.empty() && name[0] != '\0') REQUIRE(problem == NameBrokenCharacter || !accepted);

    char folder[PATH_TEXT_SIZE];
    char path[PATH_TEXT_SIZE];
    if (accepted && ComposeEntryPaths(destination, category, name, folder, path)) {
        size_t folderLength = strnlen(folder, PATH_TEXT_SIZE);
        size_t pathLength = strnlen(path, PATH_TEXT_SIZE);
        REQUIRE(folderLength <= MAX_NAME_LENGTH && pathLength <= MAX_NAME_LENGTH);
        const char *subfolder = CategorySubfolder(category);
        REQUIRE(memcmp(folder, destination, destinationLength) == 0);
        REQUIRE(strcmp(folder + destinationLength, subfolder != NULL ? subfolder : "") == 0);
        REQUIRE(memcmp(path, folder, folderLength) == 0 && strcmp(path + folderLength, name) == 0);
    } else if (accepted) {
        // Only the 259-character limit may refuse an accepted name.
        const char *subfolder = CategorySubfolder(category);
        size_t total = destinationLength + (subfolder != NULL ? strlen(subfolder) : 0) + strlen(name);
        REQUIRE(total > MAX_NAME_LENGTH);
    }

    // A second record after the name's zero: of two accepted records, the later one is refused exactly when both
    // install paths compare equal, and then it names the first.
    size_t used = 3 + strlen(name) + 1;
    if (used < size) {
        size_t secondSize = size - used - 1;
        char *second = (char *)malloc(secondSize + 1);
        memcpy(second, data + used + 1, secondSize);
        second[secondSize] = '\0';
        int32_t secondCategory = (int8_t)data[used];
        records[1] = RecordOf(secondCategory, second);
        NameProblem secondProblem = CheckEntryName(second, secondCategory, traits);
        REQUIRE(JudgeRecords(2, records, 2, traits, verdicts));
        if (accepted && (secondProblem == NameFine || secondProblem == NameHoldsFolder)) {
            int same = KeyOf(&records[0], traits) == KeyOf(&records[1], traits);
            REQUIRE(verdicts[0].fate == RecordInstalled);
            REQUIRE(verdicts[1].fate == (same ? RecordRefused : RecordInstalled));
            REQUIRE(verdicts[1].sameFileAs == (same ? 0 : -1));
        }
        free(second);
    }
    free(name);
    return 0;
}
