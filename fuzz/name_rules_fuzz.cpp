// libFuzzer target: entry names through the containment rule and the install run's path composition, and any
// text through the separator rules, in a single-byte code page and in a double-byte one.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "install_path_model.h"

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

// Input: one byte of category (read as a signed code, so negatives and codes past the table come up),
// one byte of destination padding, then the name; a zero byte in it ends the name as it would in a record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    int32_t category = (int8_t)data[0];
    // As the dialog does: the typed folder (a drive and up to 255 characters of padding) made to end in a backslash.
    char destination[PATH_TEXT_SIZE];
    memcpy(destination, "C:\\", 3);
    memset(destination + 3, 'd', data[1]);
    destination[3 + data[1]] = '\0';
    REQUIRE(EnsureTrailingBackslash(destination, sizeof destination, &kSingleByteCharacters));
    size_t destinationLength = strlen(destination);
    REQUIRE(destinationLength == 3 + data[1] + (data[1] > 0 ? 1 : 0) && destination[destinationLength - 1] == '\\');

    // An exactly sized copy, so that reading past the terminating zero is caught.
    size_t nameSize = size - 2;
    char *name = (char *)malloc(nameSize + 1);
    memcpy(name, data + 2, nameSize);
    name[nameSize] = '\0';

    static const LeadByteTable doubleByte = DoubleByteTable();
    CheckSeparatorRules(name, &kSingleByteCharacters);
    CheckSeparatorRules(name, &doubleByte);

    int contained = IsContainedName(name);
    REQUIRE(contained == 0 || contained == 1);
    if (contained) {
        // The rule's promise: the name alone never leaves the folder it is joined to.
        REQUIRE(ResolveBelowFolder(name, strlen(name)) == PlacementInside);
    }

    // The builder's rule, in a single-byte code page and in one with code page 932's lead bytes: a name it accepts
    // is contained, names no further folder and fits below a drive root.
    CodePageTraits traits;
    SetAsciiTraits(&traits, 1252);
    if (data[1] & 1) traits.lead = DoubleByteTable();
    memcpy(traits.superscriptDigit[0], "\xB9", 2);
    NameProblem problem = CheckEntryName(name, category, &traits);
    if (problem == NameFine || problem == NameHoldsFolder) {
        REQUIRE(ResolveBelowFolder(name, strlen(name)) == PlacementInside);
        if (!(data[1] & 1)) REQUIRE(contained);
        char rootFolder[PATH_TEXT_SIZE];
        char rootPath[PATH_TEXT_SIZE];
        if (!(data[1] & 1)) REQUIRE(ComposeEntryPaths("C:\\", category, name, rootFolder, rootPath));
        if (problem == NameFine && !(data[1] & 1)) REQUIRE(strpbrk(name, "\\/") == NULL);
    }
    char folded[PATH_TEXT_SIZE];
    if (FoldNameCase(name, &traits, folded, sizeof folded)) REQUIRE(strlen(folded) == strlen(name));

    char folder[PATH_TEXT_SIZE];
    char path[PATH_TEXT_SIZE];
    if (ComposeEntryPaths(destination, category, name, folder, path)) {
        REQUIRE(contained);
        size_t folderLength = strnlen(folder, PATH_TEXT_SIZE);
        size_t pathLength = strnlen(path, PATH_TEXT_SIZE);
        REQUIRE(folderLength <= MAX_NAME_LENGTH && pathLength <= MAX_NAME_LENGTH);
        const char *subfolder = CategorySubfolder(category);
        REQUIRE(memcmp(folder, destination, destinationLength) == 0);
        REQUIRE(strcmp(folder + destinationLength, subfolder != NULL ? subfolder : "") == 0);
        REQUIRE(memcmp(path, folder, folderLength) == 0 && strcmp(path + folderLength, name) == 0);
        // What gets written: everything after the destination must resolve below it.
        REQUIRE(ResolveBelowFolder(path + destinationLength, pathLength - destinationLength) == PlacementInside);
    } else if (contained) {
        // Only the 259-character limit may refuse a contained name.
        const char *subfolder = CategorySubfolder(category);
        size_t total = destinationLength + (subfolder != NULL ? strlen(subfolder) : 0) + strlen(name);
        REQUIRE(total > MAX_NAME_LENGTH);
    }
    free(name);
    return 0;
}
