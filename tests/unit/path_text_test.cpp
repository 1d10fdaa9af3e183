// Separators in path texts of single- and double-byte code pages, and which texts name a folder from a root.
#include <gtest/gtest.h>
#include "fixtures.h"
#include "src/portable/path_text.h"
#include "src/portable/package_format.h"
#include "src/win32/lead_bytes.h"

namespace {

// Characters of 932 whose second byte is a backslash: 表 (0x95 0x5C), ソ (0x83 0x5C), 能 (0x94 0x5C).
#define HYOU "\x95\x5C"
#define SO "\x83\x5C"
#define NOU "\x94\x5C"

}  // namespace

TEST(PathText, SystemLeadBytesOf932MatchTheTable)
{
    LeadByteTable system;
    LoadLeadBytes(932, &system);
    LeadByteTable expected = LeadBytesOf932();
    for (int b = 0; b < 256; b++) EXPECT_EQ(expected.isLead[b], system.isLead[b]) << "byte " << b;
    LoadLeadBytes(1252, &system);
    for (int b = 0; b < 256; b++) EXPECT_EQ(0, system.isLead[b]) << "byte " << b;
}

TEST(PathText, SeparatorsAreWholeCharactersOnly)
{
    const LeadByteTable japanese = LeadBytesOf932();
    const struct {
        const char *text;
        size_t folderPart932, folderPart1252;
        int endsInBackslash932, endsInBackslash1252;
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"\\", 1, 1, 1, 1},
        {"C:\\d6\\" HYOU, 6, 8, 0, 1},
        {"C:\\d6\\" HYOU "\\", 9, 9, 1, 1},
        {"C:\\" SO "readme.txt", 3, 5, 0, 0},
        {"C:\\" NOU NOU "/x", 8, 8, 0, 0},
        // A lead byte at the very end stands alone, so the byte before it is still looked at.
        {"C:\\a\\\x95", 5, 5, 0, 0},
        {"C:\\a\\" HYOU "\x95", 5, 7, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.folderPart932, FolderPartLength(c.text, &japanese)) << c.text;
        EXPECT_EQ(c.folderPart1252, FolderPartLength(c.text, &kSingleByteCharacters)) << c.text;
        EXPECT_EQ(c.endsInBackslash932, EndsInBackslash(c.text, &japanese)) << c.text;
        EXPECT_EQ(c.endsInBackslash1252, EndsInBackslash(c.text, &kSingleByteCharacters)) << c.text;
    }
}

TEST(PathText, TrailingBackslashIsAddedAfterAFinalTrailByte)
{
    const LeadByteTable japanese = LeadBytesOf932();
    const char *folders[] = {"C:\\d6\\" HYOU, "C:\\d6\\" SO, "C:\\d6\\" NOU};
    for (const char *folder : folders) {
        char text[PATH_TEXT_SIZE];
        ASSERT_TRUE(CopyPathText(text, sizeof text, folder));
        EXPECT_EQ(1, EnsureTrailingBackslash(text, sizeof text, &japanese));
        EXPECT_EQ(std::string(folder) + "\\", text);
        // Once it ends in one, nothing more is added.
        EXPECT_EQ(1, EnsureTrailingBackslash(text, sizeof text, &japanese));
        EXPECT_EQ(std::string(folder) + "\\", text);
    }
    // No room: refused, and the text stays as it was.
    char full[PATH_TEXT_SIZE];
    std::string long932 = "C:\\" + std::string(254, 'a') + HYOU;
    ASSERT_TRUE(CopyPathText(full, sizeof full, long932.c_str()));
    EXPECT_EQ(0, EnsureTrailingBackslash(full, sizeof full, &japanese));
    EXPECT_EQ(long932, full);
    EXPECT_EQ(1, EnsureTrailingBackslash(full, sizeof full, &kSingleByteCharacters));
    // A lead byte whose second byte is missing would take an appended backslash as its own.
    char cut[PATH_TEXT_SIZE] = "C:\\a\\\x95";
    EXPECT_EQ(0, EnsureTrailingBackslash(cut, sizeof cut, &japanese));
    EXPECT_STREQ("C:\\a\\\x95", cut);
}

TEST(PathText, OnlyTextsFromARootAreAbsoluteFolders)
{
    const LeadByteTable japanese = LeadBytesOf932();
    const struct {
        const char *text;
        int absolute;
    } cases[] = {
        {"C:\\", 1},
        {"d:\\Apps\\Viewer\\", 1},
        {"D:/Apps/Viewer/\\", 1},
        {"\\\\server\\share\\", 1},
        {"\\\\server\\share", 1},
        {"//server/share/x\\", 1},
        {"\\\\" HYOU "\\" SO "\\", 1},
        {"", 0},
        {"\\", 0},
        {"rel\\", 0},
        {"\\x\\", 0},
        {"D:x\\", 0},
        {"D:", 0},
        {":\\Viewer\\", 0},
        {"1:\\", 0},
        {"\\\\", 0},
        {"\\\\server\\", 0},
        {"\\\\server", 0},
        {"\\\\\\share\\", 0},
        {"\\\\.\\C:\\", 0},
        {"\\\\?\\C:\\x\\", 0},
        // The second byte of 表 is no separator, so this is one server name with no share after it.
        {"\\\\a" HYOU "b", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.absolute, IsAbsoluteFolder(c.text, &japanese)) << c.text;
}
