// Folder picker logic with stand-ins for the shell: what the picker is asked to select and what comes back.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>
#include "fixtures.h"
#include "src/portable/package_format.h"
#include "src/ui/globals.h"
#include "src/ui/folder_picker.h"
#include "src/ui/installer_dialog.h"

namespace {

// What the stand-in shell saw and what it answers.
struct ShellScript {
    bool choose = true;         // false: the user cancels
    bool hasPath = true;        // false: the chosen item has no file-system path
    std::string path;           // the chosen folder's path
    // A copy of the BROWSEINFOA as it arrived; its pointer fields still point into the caller's
    // memory, so only the values set during the call are meaningful, and the title is copied
    // separately into seenTitle.
    BROWSEINFOA seen;           // the request as it arrived
    std::string seenTitle;
    std::vector<std::string> selections; // BFFM_SETSELECTIONA texts the picker window received
    // The wParam of each recorded BFFM_SETSELECTIONA, in step with selections; TRUE means the
    // lParam was a path string rather than an item ID list.
    std::vector<WPARAM> selectionKinds;
};
// Shared by the fakes and the tests because the fakes are plain function pointers with no context
// argument; SetUp and every table case reset it so no answer leaks from one run to the next.
ShellScript script;

LRESULT CALLBACK RecordingPickerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BFFM_SETSELECTIONA) {
        // The text is copied at once so the record does not depend on the sender's buffer
        // outliving the message.
        script.selections.push_back((const char *)lParam);
        script.selectionKinds.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden window that stands for the shell's picker and records the selection requests sent to it.
HWND CreateRecordingPicker()
{
    // Registration happens once per process; if RegisterClassA fails the flag stays false and the
    // next call tries again.
    static bool registered;
    if (!registered) {
        WNDCLASSA windowClass;
        memset(&windowClass, 0, sizeof windowClass);
        windowClass.lpfnWndProc = RecordingPickerProc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "RecordingPicker";
        registered = RegisterClassA(&windowClass) != 0;
    }
    // HWND_MESSAGE makes a message-only window: it is never shown but still receives sent
    // messages.
    return CreateWindowExA(0, "RecordingPicker", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleA(NULL), NULL);
}

// Plays the shell synchronously: records the request, runs the caller's callback once with
// BFFM_INITIALIZED against a recording window, then returns NULL when the script cancels, or an
// empty ID list otherwise.
LPITEMIDLIST WINAPI FakeBrowseForFolder(LPBROWSEINFOA info)
{
    script.seen = *info;
    script.seenTitle = info->lpszTitle != NULL ? info->lpszTitle : "";
    HWND picker = CreateRecordingPicker();
    // The callback gets the caller's own lParam, which BrowseForDestination sets to its folder
    // buffer, so the selection it sends comes from that text.
    if (info->lpfn != NULL) info->lpfn(picker, BFFM_INITIALIZED, 0, info->lParam);
    DestroyWindow(picker);
    if (!script.choose) return NULL;
    // A list from the shell's allocator, as the real call returns, so releasing it through that allocator is valid.
    IMalloc *allocator = NULL;
    if (SHGetMalloc(&allocator) != S_OK) return NULL;
    // Only the two-byte terminator of an ID list is allocated, which makes an empty list that
    // FakePathFromIdList never reads.
    LPITEMIDLIST list = (LPITEMIDLIST)allocator->Alloc(sizeof(USHORT));
    allocator->Release();
    if (list != NULL) list->mkid.cb = 0;
    return list;
}

// The shell's wide answer, from the script's path spelled in UTF-8.
BOOL WINAPI FakePathFromIdList(LPCITEMIDLIST, LPWSTR path)
{
    if (!script.hasPath) return FALSE;
    std::wstring wide = WideFromUtf8(script.path);
    // A longer path is cut to MAX_PATH - 1 characters so the copy, terminator included, fits the
    // MAX_PATH buffer.
    if (wide.size() >= MAX_PATH) wide.resize(MAX_PATH - 1); // the shell writes at most MAX_PATH characters
    memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return TRUE;
}

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = ShellScript();
        browseForFolder = FakeBrowseForFolder;
        // BrowseForDestination reaches the shell through these pointers, so each test sees only
        // the scripted answers.
        pathFromIdList = FakePathFromIdList;
    }
    void TearDown() override
    {
        // Cleared so code outside this fixture cannot call the fakes against a stale script.
        browseForFolder = NULL;
        pathFromIdList = NULL;
    }
};

}  // namespace

TEST_F(FolderPicker, AsksTheShellForFileSystemFoldersWithTheCallerText)
{
    char folder[PATH_TEXT_SIZE] = "C:\\Apps\\Viewer\\";
    // Only compared, never used as a window, so any distinct value serves.
    HWND owner = (HWND)(INT_PTR)0x1234;
    script.path = "D:\\Plugins";
    ASSERT_EQ(1, BrowseForDestination(owner, folder));
    EXPECT_EQ(owner, script.seen.hwndOwner);
    EXPECT_EQ(nullptr, script.seen.pidlRoot);
    EXPECT_EQ("Destination folder:", script.seenTitle);
    EXPECT_EQ((UINT)BIF_RETURNONLYFSDIRS, script.seen.ulFlags);
    EXPECT_EQ((BFFCALLBACK)BrowseCallback, script.seen.lpfn);
    EXPECT_EQ((LPARAM)folder, script.seen.lParam);
    EXPECT_NE(nullptr, script.seen.pszDisplayName);
    // The picker opened on the caller's folder, asked for by path.
    ASSERT_EQ(1u, script.selections.size());
    // The trailing backslash of "C:\Apps\Viewer\" is dropped before the text is handed to the
    // picker.
    EXPECT_EQ("C:\\Apps\\Viewer", script.selections[0]);
    EXPECT_EQ((WPARAM)TRUE, script.selectionKinds[0]);
}

TEST_F(FolderPicker, ResultsAndTheCallerText)
{
    struct Case {
        const char *what;
        bool choose, hasPath;
        std::string chosenPath;
        int result;
        std::string text; // the caller's text afterwards
    };
    const std::string before = "C:\\Before\\";
    // "D:\" plus 255 characters is 258; with the backslash appended it becomes 259 and still
    // succeeds, whereas 259 characters would need a 260th.
    const Case cases[] = {
        {"cancelled", false, true, "D:\\Unused", 0, before},
        {"no file-system path", true, false, "", 0, before},
        {"folder without backslash", true, true, "D:\\Plugins", 1, "D:\\Plugins\\"},
        {"folder with backslash", true, true, "D:\\Plugins\\", 1, "D:\\Plugins\\"},
        {"drive root", true, true, "D:\\", 1, "D:\\"},
        {"258 characters", true, true, "D:\\" + std::string(255, 'p'), 1, "D:\\" + std::string(255, 'p') + "\\"},
        // No room for the backslash: cutting the path would name another folder.
        {"259 characters", true, true, "D:\\" + std::string(256, 'p'), 0, before},
    };
    for (const Case &c : cases) {
        script = ShellScript();
        script.choose = c.choose;
        script.hasPath = c.hasPath;
        script.path = c.chosenPath;
        char folder[PATH_TEXT_SIZE];
        // The bytes past the terminator are filled with 'x' so the memcmp below also catches
        // writes beyond the caller's string.
        memset(folder, 'x', sizeof folder);
        memcpy(folder, before.c_str(), before.size() + 1);
        char untouched[PATH_TEXT_SIZE];
        memcpy(untouched, folder, sizeof folder);
        EXPECT_EQ(c.result, BrowseForDestination(NULL, folder)) << c.what;
        EXPECT_EQ(c.text, folder) << c.what;
        if (c.result == 0) {
            // A failure must leave the whole buffer byte-for-byte as it was, not just the visible
            // string.
            EXPECT_EQ(0, memcmp(untouched, folder, sizeof folder)) << c.what;
        }
    }
}

TEST_F(FolderPicker, FoldersTheCodePageCannotSpellAreRefusedAloud)
{
    ASSERT_EQ(1252u, GetACP()) << "the cases are written for the Western code page";
    snprintf(captionText, sizeof captionText, "%s", "Pexolan PlugIn Installer");
    const struct {
        const char *chosen; // UTF-8, as the shell answers wide
        int result;
        std::string text;
    } cases[] = {
        {u8"D:\\Pexol\u0101n", 0, "C:\\Before\\"},
        {u8"D:\\a\\\uFF0E\uFF0E", 0, "C:\\Before\\"},
        {u8"D:\\\u0412\u043B\u0430\u0434", 0, "C:\\Before\\"},
        {u8"D:\\Caf\u00E9", 1, "D:\\Caf\xE9\\"},
    };
    for (const auto &c : cases) {
        // Called in each case before recordedMessages is checked, so the count of one refers to
        // this case's box.
        RecordMessageBoxes();
        script = ShellScript();
        script.path = c.chosen;
        char folder[PATH_TEXT_SIZE] = "C:\\Before\\";
        EXPECT_EQ(c.result, BrowseForDestination(NULL, folder)) << c.chosen;
        EXPECT_EQ(c.text, folder) << c.chosen;
        if (c.result == 0) {
            ASSERT_EQ(1u, recordedMessages.size()) << c.chosen;
            EXPECT_EQ(kDestinationNotSpelledMessage, recordedMessages[0].text);
            EXPECT_EQ("Pexolan PlugIn Installer", recordedMessages[0].caption);
            EXPECT_EQ((unsigned)(MB_TASKMODAL | MB_ICONERROR), recordedMessages[0].style);
        } else {
            EXPECT_TRUE(recordedMessages.empty()) << c.chosen;
        }
    }
}

TEST_F(FolderPicker, CallbackSelectsTheTextWithoutItsLastBackslash)
{
    struct Case {
        std::string text;
        std::string selected;
    };
    // Only one final backslash is removed, and only from texts longer than three characters:
    // "C:\", "ab\" and "\" are kept whole, and "C:\Apps\\" loses just its last backslash.
    const Case cases[] = {
        {"C:\\Apps\\Viewer\\", "C:\\Apps\\Viewer"},
        {"C:\\Apps\\\\", "C:\\Apps\\"},
        {"abc\\", "abc"},
        {"C:\\", "C:\\"},
        {"ab\\", "ab\\"},
        {"\\", "\\"},
        {"", ""},
        {"C:\\Apps", "C:\\Apps"},
        {std::string(258, 'a') + "\\", std::string(258, 'a')},
    };
    for (const Case &c : cases) {
        script = ShellScript();
        char folder[PATH_TEXT_SIZE];
        memcpy(folder, c.text.c_str(), c.text.size() + 1);
        HWND picker = CreateRecordingPicker();
        ASSERT_NE(nullptr, picker);
        // The callback is driven directly here, without the fake shell, against a recording
        // window.
        EXPECT_EQ(0, BrowseCallback(picker, BFFM_INITIALIZED, 0, (LPARAM)folder)) << c.text;
        DestroyWindow(picker);
        ASSERT_EQ(1u, script.selections.size()) << c.text;
        EXPECT_EQ(c.selected, script.selections[0]) << c.text;
        EXPECT_EQ((WPARAM)TRUE, script.selectionKinds[0]) << c.text;
        EXPECT_EQ(c.text, folder) << "the caller's text must stay as it was";
    }
}

TEST_F(FolderPicker, CallbackIgnoresEveryOtherMessage)
{
    char folder[PATH_TEXT_SIZE] = "C:\\Apps\\";
    HWND picker = CreateRecordingPicker();
    ASSERT_NE(nullptr, picker);
    // Includes 0 and a value outside the picker messages alongside the picker notifications; none
    // of them may send a selection or change the caller's text.
    const UINT messages[] = {0, BFFM_SELCHANGED, BFFM_VALIDATEFAILEDA, BFFM_VALIDATEFAILEDW, BFFM_IUNKNOWN, 0x7fff};
    for (UINT message : messages)
        EXPECT_EQ(0, BrowseCallback(picker, message, (LPARAM)"D:\\", (LPARAM)folder)) << message;
    DestroyWindow(picker);
    EXPECT_TRUE(script.selections.empty());
    EXPECT_STREQ("C:\\Apps\\", folder);
}
