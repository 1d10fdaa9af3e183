// Host folder discovery: the open command's program folder, from the registry key the viewer registers.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <windows.h>
#include "fixtures.h"
#include "src/ui/globals.h"
#include "src/ui/host_folder.h"

namespace {

struct CommandCase {
    const char *command;
    const char *folder;
};

const CommandCase kCommandCases[] = {
    {"\"D:\\Apps\\Viewer\\viewer.exe\" \"%1\"", "D:\\Apps\\Viewer\\"},
    {"\"D:\\Program Files\\Pexolan\\pexolan.exe\" \"%1\"", "D:\\Program Files\\Pexolan\\"},
    {"\"D:\\Apps\\Viewer\\viewer.exe", "D:\\Apps\\Viewer\\"},
    {"\"D:\\viewer.exe\" \"%1\"", "D:\\"},
    {"\"D:/Apps/Viewer/viewer.exe\" \"%1\"", "D:/Apps/Viewer/\\"},
    {"\"D:viewer.exe\"", "D:\\"},
    {"\"\\\\server\\share\\viewer.exe\" \"%1\"", "\\\\server\\share\\"},
    // Unquoted, the program path ends at the first blank, unless the whole command names a file.
    {"D:\\Viewer\\pexolan.exe %1", "D:\\Viewer\\"},
    {"D:\\Program Files\\Pexolan\\pexolan.exe %1", "D:\\"},
    {"D:\\Program Files\\Pexolan\\pexolan.exe", "D:\\Program Files\\Pexolan\\"},
    {"D:\\Viewer\\pexolan.exe", "D:\\Viewer\\"},
    // No folder from a root: nothing is proposed.
    {"\"pexolan.exe\" \"%1\"", ""},
    {"\"viewer.exe\"", ""},
    {"\"Apps\\viewer.exe\"", ""},
    {"\"\\Apps\\viewer.exe\"", ""},
    {"\"D:Apps\\viewer.exe\"", ""},
    {"pexolan.exe %1", ""},
    {" \"D:\\Apps\\viewer.exe\"", ""},
    {"x", ""},
    {"\"", ""},
    {"", ""},
};

// Only the whole command that names an installed program counts as one file.
int ExistsForTest(const char *path)
{
    return strcmp(path, "D:\\Program Files\\Pexolan\\pexolan.exe") == 0 || strcmp(path, "D:\\Viewer\\pexolan.exe") == 0;
}

}  // namespace

TEST(HostFolder, EveryCommandShapeGivesItsFolder)
{
    for (const CommandCase &c : kCommandCases) {
        char folder[PATH_TEXT_SIZE];
        HostFolderFromCommand(c.command, &kSingleByteCharacters, ExistsForTest, folder);
        EXPECT_STREQ(c.folder, folder) << c.command;
    }
}

TEST(HostFolder, TrailBytesEqualToABackslashAreNotSeparators)
{
    // In code page 932, 0x95 0x5C is one character whose second byte equals a backslash.
    const char command[] = "\"C:\\Tools\\\x95\x5C" "ab\\viewer.exe\"";
    const LeadByteTable japanese = LeadBytesOf932();
    char folder[PATH_TEXT_SIZE];
    HostFolderFromCommand(command, &japanese, ExistsForTest, folder);
    EXPECT_STREQ("C:\\Tools\\\x95\x5C" "ab\\", folder);
    // Folder ending in such a character: the trail byte is no separator, so the file name starts after "Tools\".
    const char ending[] = "\"C:\\Tools\\\x95\x5C" "viewer.exe\"";
    HostFolderFromCommand(ending, &japanese, ExistsForTest, folder);
    EXPECT_STREQ("C:\\Tools\\", folder);
    // The same bytes in a single-byte code page: the 0x5C is a separator.
    HostFolderFromCommand(ending, &kSingleByteCharacters, ExistsForTest, folder);
    EXPECT_STREQ("C:\\Tools\\\x95\x5C", folder);
}

TEST(HostFolder, LongFolderIsCutWithoutSplittingACharacter)
{
    // A folder part of 257 bytes after the drive: cut to 255, or to 254 when byte 255 leads a double-byte character.
    const LeadByteTable japanese = LeadBytesOf932();
    std::string plain = "\"C:" + std::string(256, 'a') + "\\";
    plain[3] = '\\';
    char folder[PATH_TEXT_SIZE];
    HostFolderFromCommand(plain.c_str(), &japanese, ExistsForTest, folder);
    EXPECT_EQ("C:\\" + std::string(254, 'a') + "\\", folder);

    std::string split = "\"C:\\" + std::string(253, 'a') + "\x95\x41" + "\\";
    HostFolderFromCommand(split.c_str(), &japanese, ExistsForTest, folder);
    EXPECT_EQ("C:\\" + std::string(253, 'a') + "\\", folder);
}

TEST(HostFolder, ReadsTheRegisteredOpenCommand)
{
    SetOpenCommand("\"D:\\Apps\\Viewer\\viewer.exe\" \"%1\"");
    snprintf(destinationFolder, sizeof destinationFolder, "stale");
    FindHostFolder();
    EXPECT_STREQ("D:\\Apps\\Viewer\\", destinationFolder);

    // Taken as stored, unexpanded: that names no folder from a root, so nothing is proposed.
    SetOpenCommand("\"%ProgramFiles%\\Viewer\\viewer.exe\"", REG_EXPAND_SZ);
    FindHostFolder();
    EXPECT_STREQ("", destinationFolder);

    SetOpenCommand("");
    FindHostFolder();
    EXPECT_STREQ("", destinationFolder);

    SetOpenCommand(NULL);
    snprintf(destinationFolder, sizeof destinationFolder, "stale");
    FindHostFolder();
    EXPECT_STREQ("", destinationFolder);
}


TEST(HostFolder, ValuesTheCodePageCannotSpellProposeNothing)
{
    ASSERT_EQ(1252u, GetACP()) << "the cases are written for the Western code page";
    const struct {
        const char *command; // UTF-8
        const char *folder;  // code page 1252
    } cases[] = {
        // The ANSI read would propose the look-alike folder C:\Pexolan\ beside the registered one.
        {u8"\"C:\\Pexol\u0101n\\viewer.exe\" \"%1\"", ""},
        // Full-width dots would read as "..", a folder that the value does not name.
        {u8"\"C:\\Apps\\\uFF0E\uFF0E\\viewer.exe\"", ""},
        {u8"\"C:\\\u0412\u043B\u0430\u0434\\viewer.exe\"", ""},
        // What the code page spells exactly is proposed as before.
        {u8"\"C:\\Caf\u00E9\\viewer.exe\"", "C:\\Caf\xE9\\"},
    };
    for (const auto &c : cases) {
        SetWideOpenCommand(WideFromUtf8(c.command));
        snprintf(destinationFolder, sizeof destinationFolder, "stale");
        FindHostFolder();
        EXPECT_STREQ(c.folder, destinationFolder) << c.command;
    }
    SetOpenCommand(NULL);
}

TEST(HostFolder, ValuesThatDoNotFitAreNeverReadPastTheBuffer)
{
    // 300 bytes of text: does not fit in 260 bytes.
    std::string tooLong = "\"" + std::string(280, 'a') + "\\v.exe\"";
    SetOpenCommand(tooLong.c_str());
    FindHostFolder();
    EXPECT_STREQ("", destinationFolder);

    // Exactly 260 bytes of binary data with no terminating zero.
    std::string unterminated = "\"C:\\" + std::string(256, 'b');
    SetOpenCommand(unterminated.c_str(), REG_BINARY, 260);
    FindHostFolder();
    EXPECT_STREQ("", destinationFolder);

    // Binary data shorter than the buffer without its zero still reads as text.
    SetOpenCommand("\"C:\\Bin\\v.exe\"", REG_BINARY, 14);
    FindHostFolder();
    EXPECT_STREQ("C:\\Bin\\", destinationFolder);
    SetOpenCommand(NULL);
}
