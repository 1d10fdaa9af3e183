// Folder creation: the text as it comes back, the whole scratch tree afterwards, and the current folder kept.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "fixtures.h"
#include "src/win32/folder_creation.h"
#include "src/portable/package_format.h"

namespace {

typedef std::vector<std::string> Tree;

std::wstring Wide(const std::string &text)
{
    std::wstring wide(text.size() + 1, L'\0');
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], (int)wide.size());
    wide.resize(length > 0 ? (size_t)length - 1 : 0);
    return wide;
}

// A 260-byte text with guard bytes behind it, so a write past its end shows.
struct GuardedText {
    char text[PATH_TEXT_SIZE];
    char guard[32];
    explicit GuardedText(const std::string &initial)
    {
        memset(this, '#', sizeof *this);
        size_t length = std::min(initial.size(), sizeof text);
        memcpy(text, initial.data(), length);
        if (length < sizeof text) text[length] = '\0';
    }
    bool guardIntact() const { return std::string(guard, sizeof guard) == std::string(sizeof guard, '#'); }
};

// Calls CreateFolderPath and checks what every call must keep: the current folder and the bytes after the buffer.
std::string CreateAndCheck(const std::string &initial, const char *what)
{
    GuardedText folder(initial);
    std::wstring before = CurrentFolder();
    CreateFolderPath(folder.text, &kSingleByteCharacters);
    EXPECT_EQ(before, CurrentFolder()) << what;
    EXPECT_TRUE(folder.guardIntact()) << what;
    return std::string(folder.text, strnlen(folder.text, sizeof folder.text));
}

}  // namespace

// Each case runs in a fresh scratch folder that is also the current folder; S stands for its path.
TEST(CreateFolderPath, TextsAndTheFoldersTheyLeave)
{
    struct Case {
        const char *what;
        Tree existing;       // folders (ending in a backslash) and files made before the call
        std::string text;    // "S" at the start is replaced by the scratch path
        std::string result;  // the text as it comes back, same replacement
        Tree tree;           // the whole scratch tree afterwards
    };
    const Case cases[] = {
        {"empty", {}, "", "", {}},
        {"spaces only", {}, "   ", "", {}},
        {"trailing spaces", {}, "Snew  ", "Snew\\", {"new\\"}},
        {"bare name, relative", {}, "bare", "bare\\", {"bare\\"}},
        {"relative chain", {}, "r1\\r2\\", "r1\\r2\\", {"r1\\", "r1\\r2\\"}},
        {"existing folder", {"has\\", "has\\f"}, "Shas\\", "Shas\\", {"has\\", "has\\f"}},
        {"existing folder without backslash", {"has\\"}, "Shas", "Shas\\", {"has\\"}},
        {"only the last missing", {"a\\", "a\\b\\"}, "Sa\\b\\c\\", "Sa\\b\\c\\", {"a\\", "a\\b\\", "a\\b\\c\\"}},
        {"whole chain missing", {}, "Sa\\b\\c\\", "Sa\\b\\c\\", {"a\\", "a\\b\\", "a\\b\\c\\"}},
        {"a folder with a space", {}, "SPlugins\\Adobe 8BF\\", "SPlugins\\Adobe 8BF\\",
         {"Plugins\\", "Plugins\\Adobe 8BF\\"}},
        {"existing file in the way", {"file"}, "Sfile", "Sfile\\", {"file"}},
        {"existing file above", {"file"}, "Sfile\\sub\\", "Sfile\\sub\\", {"file"}},
        {"tab is not trimmed (and cannot be in a name)", {}, "Stab\t  ", "Stab\t\\", {}},
        {"forward slash does not separate", {}, "Sx/y\\", "Sx/y\\", {}},
        {"forward slash under an existing folder", {"x\\"}, "Sx/y\\", "Sx/y\\", {"x\\", "x\\y\\"}},
        {"doubled backslash", {}, "Sd1\\\\d2\\", "Sd1\\\\d2\\", {"d1\\", "d1\\d2\\"}},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        for (const std::string &item : c.existing) {
            if (item.back() == '\\') CreateDirectoryA((scratch / item).c_str(), NULL);
            else WriteWholeFile(scratch / item, "keep");
        }
        auto expand = [&](const std::string &text) {
            return !text.empty() && text[0] == 'S' ? scratch.path() + text.substr(1) : text;
        };
        CurrentFolderChange change(Wide(scratch.path()));
        ASSERT_TRUE(change.changed()) << c.what;
        EXPECT_EQ(expand(c.result), CreateAndCheck(expand(c.text), c.what)) << c.what;
        EXPECT_EQ(Sorted(c.tree), ListTree(scratch.path())) << c.what;
        for (const std::string &item : c.existing) {
            if (item.back() != '\\') {
                EXPECT_TRUE(FileExists(scratch / item)) << c.what;
            }
        }
    }
}

// A text that begins with one backslash names a folder below the root of the current drive.
TEST(CreateFolderPath, LeadingBackslashIsBelowTheRootOfTheCurrentDrive)
{
    ScratchFolder scratch;
    ASSERT_EQ(':', scratch.path()[1]);
    std::string driveRelative = scratch.path().substr(2); // "\users\...\pxt..\"
    CurrentFolderChange change(Wide(scratch.path()));
    ASSERT_TRUE(change.changed());
    std::string text = driveRelative + "lead\\x";
    EXPECT_EQ(text + "\\", CreateAndCheck(text, "leading backslash"));
    EXPECT_EQ(Sorted({"lead\\", "lead\\x\\"}), ListTree(scratch.path()));
}

// At 259 characters with its backslash a text is made; one that has no room for the backslash changes nothing.
TEST(CreateFolderPath, LengthBoundaries)
{
    struct Case {
        size_t length;       // characters of the text as given
        bool endsInBackslash;
        size_t trailingSpaces;
        bool made;
    };
    const Case cases[] = {
        {258, false, 0, true},
        {259, true, 0, true},
        {259, false, 0, false},
        {258, false, 1, true},  // the space goes, the backslash fits
        {255, false, 4, true},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        std::string text = scratch.path() + "p\\";
        size_t nameLength = c.length - text.size() - c.trailingSpaces - (c.endsInBackslash ? 1 : 0);
        std::string name(nameLength, 'q');
        text += name + std::string(c.trailingSpaces, ' ') + (c.endsInBackslash ? "\\" : "");
        ASSERT_EQ(c.length, text.size());
        std::string result = CreateAndCheck(text, "length");
        std::string trimmed = text.substr(0, text.size() - c.trailingSpaces);
        EXPECT_EQ(c.made ? (c.endsInBackslash ? trimmed : trimmed + "\\") : trimmed, result) << c.length;
        EXPECT_EQ(c.made ? Sorted({"p\\", "p\\" + name + "\\"}) : Tree{}, ListTree(scratch.path())) << c.length;
    }
}

TEST(CreateFolderPath, TextWithoutTerminatorIsLeftAlone)
{
    ScratchFolder scratch;
    GuardedText folder(scratch.path() + std::string(300, 'u'));
    std::string before(folder.text, sizeof folder.text);
    CurrentFolderChange change(Wide(scratch.path()));
    CreateFolderPath(folder.text, &kSingleByteCharacters);
    EXPECT_EQ(before, std::string(folder.text, sizeof folder.text));
    EXPECT_TRUE(folder.guardIntact());
    EXPECT_EQ(Tree{}, ListTree(scratch.path()));
}

// A current folder that the 260-byte ANSI forms cannot hold or name must still be the current folder afterwards.
TEST(CreateFolderPath, CurrentFolderBeyondTheAnsiFormsIsKept)
{
    ScratchFolder scratch;
    std::wstring longFolder = L"\\\\?\\" + Wide(scratch.path());
    for (int i = 0; longFolder.size() < 330; i++) {
        longFolder += std::wstring(60, (wchar_t)(L'a' + i)) + L"\\";
        CreateDirectoryW(longFolder.c_str(), NULL);
    }
    std::wstring unnamed = Wide(scratch.path()) + L"\x03A9\x4E2D";
    ASSERT_TRUE(CreateDirectoryW(unnamed.c_str(), NULL));
    // The scratch folder's own cleanup goes through the ANSI forms, which reach neither of these.
    struct WideCleanup {
        std::wstring longFolder, unnamed;
        size_t stopAt;
        ~WideCleanup()
        {
            RemoveDirectoryW(unnamed.c_str());
            while (longFolder.size() > stopAt && RemoveDirectoryW(longFolder.c_str())) {
                longFolder.pop_back();
                longFolder.erase(longFolder.find_last_of(L'\\') + 1);
            }
        }
    } cleanup{longFolder, unnamed, 4 + scratch.path().size()};
    const std::wstring currents[] = {longFolder, unnamed};

    for (const std::wstring &current : currents) {
        CurrentFolderChange change(current);
        ASSERT_TRUE(change.changed());
        CreateDirectoryA((scratch / "has").c_str(), NULL);
        EXPECT_EQ(scratch / "has\\", CreateAndCheck(scratch / "has", "existing"));
        EXPECT_EQ(scratch / "new\\deep\\", CreateAndCheck(scratch / "new\\deep", "missing"));
        EXPECT_TRUE(FolderExists(scratch / "new\\deep"));
        RemoveDirectoryA((scratch / "new\\deep").c_str());
        RemoveDirectoryA((scratch / "new").c_str());
    }
}
