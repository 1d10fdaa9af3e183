// Entry-name rules: names that stay below their category folder, names that would leave it, and the names Windows
// creates as they stand, in a given code page.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include "src/portable/categories.h"
#include "src/portable/name_rules.h"
#include "src/ui/installer_dialog.h"
#include "src/portable/package_format.h"
#include "src/win32/code_page_traits.h"

namespace {

// The problems by which a name would leave its category folder, or open something that is not a file there.
bool Escapes(NameProblem problem)
{
    return problem == NameRooted || problem == NameForbiddenCharacter || problem == NameDotsOnly ||
           problem == NameDevice;
}

const CodePageTraits &WesternTraits()
{
    static CodePageTraits traits;
    static int filled = FillCodePageTraits(1252, &traits);
    (void)filled;
    return traits;
}

}  // namespace

TEST(NameRules, NamesThatStayBelowTheirFolder)
{
    const char *names[] = {"a",       "plugin.8bf", "sub\\a",   "sub/a",    "a\\b\\c",  "a\\\\b",  "a..",
                           "..a",     ".a",         "...a",     "a.",       "a ",       "a b",     "sub\\a.",
                           "a. .b",   "sub\\..x",   "x..\\y",   "~px00000", "a\\b/c",   "Adobe 8BF",
                           "CONFIG",  "nul1",       "COM10",    "LPT10",    "console",  "auxiliary"};
    for (const char *name : names) EXPECT_FALSE(Escapes(CheckEntryName(name, 1, &WesternTraits()))) << name;
}

TEST(NameRules, NamesThatWouldLeaveTheirFolder)
{
    const char *names[] = {
        "\\a",         "/a",          "\\\\server\\share\\a", "//server/share/a",
        "C:a",         "C:\\a",       "c:/a",                 "a:b",
        "a::$DATA",    "sub\\a:s",    ":",                    "..",
        ".",           " ",           "...",                  ". .",
        "..\\a",       "../a",        "a\\..\\..\\b",         "a/../../b",
        ".. \\a",      " ..\\a",      "...\\a",               ". \\a",
        ".\\a",        "a\\..",       "a\\.",                 "a\\ ",
        "a\\..\\b",    "a/./b",       "a\\ . \\b",            "a\\.. /b",
        // Names Windows opens as devices in every folder, with or without an extension.
        "NUL",         "con",         "aux.txt",              "sub\\prn",
        "COM1",        "lpt9.log",    "CON \\a",              "nul .txt",
        "COM0",        "lpt0.dll",
    };
    for (const char *name : names) {
        NameProblem problem = CheckEntryName(name, 1, &WesternTraits());
        EXPECT_TRUE(problem != NameFine && problem != NameHoldsFolder) << name;
    }
}

// The rule that the builder, --check, --extract and the install run share: exactly the names Windows creates as
// they stand in their category folder, spelled in a given code page.
TEST(NameRules, EntryNamesAsWindowsCreatesThem)
{
    static CodePageTraits western, japanese, korean;
    ASSERT_EQ(1, FillCodePageTraits(1252, &western));
    ASSERT_EQ(1, FillCodePageTraits(932, &japanese));
    ASSERT_EQ(1, FillCodePageTraits(949, &korean));
    const std::string longestRoot = "d\\" + std::string(254, 'r');  // "C:\" and the name: 259 characters
    const std::string longestAdobe(256 - 18, 'a');
    const std::string tooLongRoot = longestRoot + "r", tooLongAdobe = longestAdobe + "a";
    const std::string partOf255(255, 'p'), partOf256(256, 'p');
    std::string doubleBytePartOf127;
    for (int i = 0; i < 127; i++) doubleBytePartOf127 += "\x95\x5C";
    const struct {
        const char *name;
        int32_t category;
        const CodePageTraits *traits;
        NameProblem problem;
    } cases[] = {
        {"Glow.8bf", 5, &western, NameFine},
        {"Caf\xE9 Filtre.8bf", 5, &western, NameFine},
        {".hidden", 1, &western, NameFine},
        {"a..b", 1, &western, NameFine},
        {"COM0.txt", 1, &western, NameDevice},
        {"Lpt0", 1, &western, NameDevice},
        {"COM12", 1, &western, NameFine},
        {"", 1, &western, NameEmpty},
        {"\\a", 1, &western, NameRooted},
        {"/a", 1, &western, NameRooted},
        {"a<b", 1, &western, NameForbiddenCharacter},
        {"a>b", 1, &western, NameForbiddenCharacter},
        {"C:a", 1, &western, NameForbiddenCharacter},
        {"a\"b", 1, &western, NameForbiddenCharacter},
        {"a|b", 1, &western, NameForbiddenCharacter},
        {"what?.8bf", 1, &western, NameForbiddenCharacter},
        {"star*.8bf", 1, &western, NameForbiddenCharacter},
        {"a\x01", 1, &western, NameControlCharacter},
        {"esc\x1B[0m", 1, &western, NameControlCharacter},
        {"..", 1, &western, NameDotsOnly},
        {". .", 1, &western, NameDotsOnly},
        {"..\\a", 2, &western, NameDotsOnly},
        {"trail.", 1, &western, NameEndsInDotOrSpace},
        {"trail ", 1, &western, NameEndsInDotOrSpace},
        {"sub.\\a", 2, &western, NameEndsInDotOrSpace},
        {"NUL", 1, &western, NameDevice},
        {"con.txt", 1, &western, NameDevice},
        {"Com9.dll", 1, &western, NameDevice},
        {"COM\xB9", 1, &western, NameDevice},           // COM¹
        {"lpt\xB2.txt", 1, &western, NameDevice},       // LPT²
        {"LPT\xB3 .log", 1, &western, NameDevice},      // LPT³
        {"CONIN$", 1, &western, NameDevice},
        {"conout$.txt", 1, &western, NameDevice},
        {"sub\\aux", 2, &western, NameDevice},
        {longestRoot.c_str(), 1, &western, NameHoldsFolder},
        {tooLongRoot.c_str(), 1, &western, NameTooLong},
        {longestAdobe.c_str(), 5, &western, NameFine},
        {tooLongAdobe.c_str(), 5, &western, NameTooLong},
        {"Sub\\a.chm", 2, &western, NameHoldsFolder},
        {"Sub/a.chm", 2, &western, NameHoldsFolder},
        // In code page 932 a second byte may equal '\\' or '|': it belongs to the letter, and is no separator.
        {"\x95\x5C.txt", 1, &japanese, NameFine},        // 表.txt
        {"\x83\x7C.txt", 1, &japanese, NameFine},        // ポ.txt
        {"\x95\x5C.txt", 1, &western, NameHoldsFolder},
        {"\x83\x7C.txt", 1, &western, NameForbiddenCharacter},
        {"COM\xB9", 1, &japanese, NameFine},  // a half-width katakana there, no superscript
        // Read by characters, "\x95\x5Cnul" is 表nul, no device; read by bytes it would be "\x95" and "\nul".
        {"\x95\x5Cnul", 1, &japanese, NameFine},
        {"\x95\x5Cnul", 1, &western, NameDevice},
        // A lead byte needs a trail byte that makes a character with it, in the code page's own table.
        {"abc\x81", 1, &japanese, NameBrokenCharacter},
        {"x\x81.txt", 1, &japanese, NameBrokenCharacter},
        {"x\x81\x7F.txt", 1, &japanese, NameBrokenCharacter},
        {"a\x81\x5B" "b", 1, &korean, NameBrokenCharacter},
        {"a\x81\x41" "b", 1, &korean, NameFine},
        // A part holds at most 255 characters; one character of two bytes counts once.
        {partOf255.c_str(), 1, &western, NameFine},
        {partOf256.c_str(), 1, &western, NamePartTooLong},
        {doubleBytePartOf127.c_str(), 1, &japanese, NameFine},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.problem, CheckEntryName(c.name, c.category, c.traits)) << c.name << " (" << c.traits->codePage << ")";

    // Letter case folds as the file system folds it in the code page, double-byte letters by their Unicode upper
    // case: these pairs are one file each.
    const struct {
        const char *a;
        const char *b;
        const CodePageTraits *traits;
        bool same;
    } folds[] = {
        {"Glow.8bf", "GLOW.8BF", &western, true},
        {"\xC4.txt", "\xE4.txt", &western, true},   // Ä ä
        {"\x8A", "\x9A", &western, true},           // Š š
        {"sub/a", "SUB\\A", &western, true},
        {"\xC4.txt", "A.txt", &western, false},
        {"\x95\x5C", "\x95\x7C", &japanese, false},  // two letters whose second bytes fold in ASCII
        {"e\x82\x60.txt", "e\x82\x81.txt", &japanese, true},  // eＡ eａ
        {"\x84\x46x", "\x84\x76x", &japanese, true},          // Жx жx
        {"\x83\xB6x", "\x83\xD6x", &japanese, true},          // Ωx ωx
        {"\x87\x54", "\xFA\x4A", &japanese, true},            // Ⅰ in two spellings
        {"\xA3\xC1", "\xA3\xE1", &korean, true},              // Ａ ａ
    };
    for (const auto &f : folds) {
        uint16_t keyA[PATH_TEXT_SIZE], keyB[PATH_TEXT_SIZE];
        int unitsA = NameKey(f.a, f.traits, keyA, PATH_TEXT_SIZE);
        int unitsB = NameKey(f.b, f.traits, keyB, PATH_TEXT_SIZE);
        ASSERT_GT(unitsA, 0) << f.a;
        ASSERT_GT(unitsB, 0) << f.b;
        EXPECT_EQ(f.same, unitsA == unitsB && memcmp(keyA, keyB, (size_t)unitsA * sizeof keyA[0]) == 0)
            << f.a << " " << f.b;
    }
}

// Names that the file system would take for another name: the short name with a '~' that Windows or Wine makes up
// for a longer file or folder name, and a category folder's own name. Either would let a record write over another
// entry's file, or stand where the installer makes a folder for other entries.
TEST(NameRules, NamesThatReachAnotherFileOrAFolder)
{
    static CodePageTraits western, japanese;
    ASSERT_EQ(1, FillCodePageTraits(1252, &western));
    ASSERT_EQ(1, FillCodePageTraits(932, &japanese));
    const struct {
        const char *name;
        int32_t category;
        const CodePageTraits *traits;
        NameProblem problem;
    } cases[] = {
        // Short names as Windows makes them (numbered, and hashed after a few) and as Wine does, in any case, of a
        // file or of a folder part.
        {"LONGPL~1.DLL", 3, &western, NameShortNameShape},
        {"longpl~1.dll", 3, &western, NameShortNameShape},
        {"LONGP~12.DLL", 3, &western, NameShortNameShape},
        {"LO1A2B~1.8BF", 5, &western, NameShortNameShape},
        {"LONG~OWB.DLL", 3, &western, NameShortNameShape},
        {"ADOB~C1F\\Glow.8bf", 3, &western, NameShortNameShape},
        {"ADOBE8~1\\Glow.8bf", 3, &western, NameShortNameShape},
        {"PROGRA~1", 1, &western, NameShortNameShape},
        {"A~1", 1, &western, NameShortNameShape},
        {"A~1.", 1, &western, NameEndsInDotOrSpace},
        {"\x95\x5C~1.txt", 1, &japanese, NameShortNameShape},  // 表~1.txt
        // Names with a '~' that no short name has: a leading one, one with nothing after it, more than 8.3, a
        // space or a second dot, something other than letters and digits after it, a '~' in a double-byte letter.
        {"~px00000", 1, &western, NameFine},
        {"~$Doc.txt", 1, &western, NameFine},
        {"backup~", 1, &western, NameFine},
        {"LONGNAM~1.DLL", 3, &western, NameFine},
        {"LONGPL~1.DLLX", 3, &western, NameFine},
        {"LONG PL~1.DLL", 3, &western, NameFine},
        {"A.B~1.DLL", 3, &western, NameFine},
        {"LONG~1-2.DLL", 3, &western, NameFine},
        {"LONGPL.~1", 3, &western, NameFine},
        {"\x83\x7E" "1.txt", 1, &japanese, NameFine},  // ミ1.txt: its second byte is a '~'
        // A category folder as a file, in any letter case, the code page's case among them.
        {"Plugins", 1, &western, NameCategoryFolder},
        {"PLUGINS", 1, &western, NameCategoryFolder},
        {"languages", 1, &western, NameCategoryFolder},
        {"Help", 1, &western, NameCategoryFolder},
        {"Plugins\\Ecw", 1, &western, NameCategoryFolder},
        {"plugins/adobe 8bf", 1, &western, NameCategoryFolder},
        {"Ecw", 3, &western, NameCategoryFolder},
        {"ADOBE 8BF", 3, &western, NameCategoryFolder},
        {"\x82\x6Flugins", 1, &japanese, NameFine},  // Ｐlugins: a full-width letter is another name
        {"Plugins", 2, &western, NameFine},
        {"Ecw", 1, &western, NameFine},
        {"Ecw", 4, &western, NameFine},
        {"Plugins\\Ecw\\a", 1, &western, NameHoldsFolder},
        {"Plugins.dll", 1, &western, NameFine},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.problem, CheckEntryName(c.name, c.category, c.traits)) << c.name << " in " << c.category;
}

// A destination typed in the installer and an install name (which pxpack, --check and the installer judge alike) are
// names on one disk: a character or an ending that one refuses, the other refuses too, and each refusal's text names
// exactly the characters refused.
TEST(NameRules, DestinationsAndInstallNamesRefuseTheSameCharactersAndEndings)
{
    // The characters each text lists, between the words around the list.
    auto listed = [](const std::string &text, const std::string &before, const std::string &after) {
        size_t start = text.find(before);
        if (start == std::string::npos) return std::string();
        start += before.size();
        size_t end = text.find(after, start);
        return end == std::string::npos ? std::string() : text.substr(start, end - start);
    };
    std::string nameList = listed(NameProblemText(NameForbiddenCharacter), "holds one of ", ", which");
    std::string destinationList = listed(kDestinationForbiddenCharacterMessage, "may hold (", " or a control");
    ASSERT_NE("", nameList);
    for (int c = 1; c < 0x7F; c++) {
        if (c == '\\' || c == '/') continue;
        char part[] = {'a', (char)c, 'b', '\0'};
        std::string destination = std::string("C:\\x\\") + part;
        NameProblem asName = CheckEntryName(part, CategoryRoot, &WesternTraits());
        DestinationProblem asDestination = CheckDestinationText(destination.c_str(), &kSingleByteCharacters);
        bool refusedAsName = asName == NameForbiddenCharacter || asName == NameControlCharacter;
        EXPECT_EQ(refusedAsName, asDestination == DestinationForbiddenCharacter) << "character " << c;
        // A control character is named as such, every other one by itself.
        if (c < 0x20 || c == ' ') continue;
        EXPECT_EQ(asName == NameForbiddenCharacter, nameList.find((char)c) != std::string::npos) << (char)c;
        EXPECT_EQ(asName == NameForbiddenCharacter, destinationList.find((char)c) != std::string::npos) << (char)c;
    }

    CodePageTraits japanese;
    ASSERT_EQ(1, FillCodePageTraits(932, &japanese));
    struct Ending {
        const char *part;
        bool japanese;
        bool refused;
    };
    const Ending endings[] = {
        {"a.", false, true},     {"a ", false, true},     {".", false, true},      {"..", false, true},
        {" ", false, true},      {". .", false, true},    {"a.b", false, false},   {".a", false, false},
        {"a b", false, false},   {" a", false, false},    {"a..b", false, false},
        // A letter of two bytes is neither a dot nor a space, whatever its second byte.
        {"\x82\xA0.", true, true}, {"\x82\xA0", true, false}, {".\x82\xA0", true, false},
    };
    for (const Ending &e : endings) {
        const CodePageTraits *traits = e.japanese ? &japanese : &WesternTraits();
        NameProblem asName = CheckEntryName(e.part, CategoryRoot, traits);
        std::string destination = std::string("C:\\x\\") + e.part + "\\y";
        DestinationProblem asDestination = CheckDestinationText(destination.c_str(), &traits->lead);
        EXPECT_EQ(e.refused, asName == NameDotsOnly || asName == NameEndsInDotOrSpace) << e.part;
        EXPECT_EQ(e.refused, asDestination == DestinationBadPart) << e.part;
    }
}
