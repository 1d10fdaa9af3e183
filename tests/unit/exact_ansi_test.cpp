// Strict conversion of wide text to ANSI path text, and the message loop's exit code.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <windows.h>
#include "fixtures.h"
#include "src/portable/package_format.h"
#include "src/win32/exact_ansi.h"
#include "src/ui/message_loop.h"

TEST(ExactAnsi, OnlyTextTheCodePageSpellsExactlyIsConverted)
{
    const struct {
        UINT codePage;
        const char *text; // UTF-8
        ExactAnsiResult result;
        std::string ansi;
    } cases[] = {
        {1252, "C:\\Pexolan\\", AnsiExact, "C:\\Pexolan\\"},
        {1252, "", AnsiExact, ""},
        {1252, u8"C:\\Caf\u00E9\\", AnsiExact, "C:\\Caf\xE9\\"},
        // Best fit would give "Pexolan", another folder.
        {1252, u8"C:\\Pexol\u0101n\\", AnsiNotSpelled, ""},
        // Best fit would give "..\\..\\", two folders up.
        {1252, u8"C:\\a\\\uFF0E\uFF0E\\\uFF0E\uFF0E\\esc\\", AnsiNotSpelled, ""},
        // A default character would stand in.
        {1252, u8"C:\\\u0412\u043B\u0430\u0434\u0438\u043C\u0438\u0440\\", AnsiNotSpelled, ""},
        {1252, u8"C:\\\u0141\u00F3d\u017A \u0105\u0119\\", AnsiNotSpelled, ""},
        {1250, u8"C:\\\u0141\u00F3d\u017A \u0105\u0119\\", AnsiExact, "C:\\\xA3\xF3" "d\x9F \xB9\xEA\\"},
        {1251, u8"C:\\\u0412\u043B\u0430\u0434\\", AnsiExact, "C:\\\xC2\xEB\xE0\xE4\\"},
        {936, u8"C:\\\u4E0B\u8F7D\\", AnsiExact, "C:\\\xCF\xC2\xD4\xD8\\"},
        // A full-width dot is a character of its own in code page 932, never a '.'.
        {932, u8"C:\\\uFF0E\uFF0E\\", AnsiExact, "C:\\\x81\x44\x81\x44\\"},
        {CP_UTF8, u8"C:\\Pexol\u0101n\\", AnsiExact, u8"C:\\Pexol\u0101n\\"},
    };
    for (const auto &c : cases) {
        char ansi[PATH_TEXT_SIZE];
        memset(ansi, 'x', sizeof ansi);
        EXPECT_EQ(c.result, ExactAnsiText(WideFromUtf8(c.text).c_str(), c.codePage, ansi, sizeof ansi))
            << c.text << " in " << c.codePage;
        EXPECT_EQ(c.ansi, ansi) << c.text << " in " << c.codePage;
    }
}

TEST(ExactAnsi, TextsThatDoNotFitAreTooLongAndNeverCut)
{
    char ansi[PATH_TEXT_SIZE];
    std::wstring longest(PATH_TEXT_SIZE - 1, L'a');
    EXPECT_EQ(AnsiExact, ExactAnsiText(longest.c_str(), 1252, ansi, sizeof ansi));
    EXPECT_EQ(PATH_TEXT_SIZE - 1u, strlen(ansi));
    std::wstring over(PATH_TEXT_SIZE, L'a');
    EXPECT_EQ(AnsiTooLong, ExactAnsiText(over.c_str(), 1252, ansi, sizeof ansi));
    EXPECT_STREQ("", ansi);
    // Fewer characters than the buffer, but two bytes each in a double-byte code page.
    std::wstring wide(200, L'\x4E0B');
    EXPECT_EQ(AnsiTooLong, ExactAnsiText(wide.c_str(), 936, ansi, sizeof ansi));
    EXPECT_STREQ("", ansi);
    EXPECT_EQ(AnsiTooLong, ExactAnsiText(L"abc", 1252, ansi, 3));
}

namespace {

// A retrieval that hands out the scripted results in turn.
struct RetrievalScript {
    BOOL results[3];
    WPARAM wParams[3];
    int next;
} retrieval;

BOOL WINAPI ScriptedGetMessage(LPMSG message, HWND, UINT, UINT)
{
    int i = retrieval.next++;
    memset(message, 0, sizeof *message);
    message->message = retrieval.results[i] == 0 ? WM_QUIT : WM_NULL;
    message->wParam = retrieval.wParams[i];
    return retrieval.results[i];
}

}  // namespace

TEST(MessageLoop, ExitCodeIsTheQuitMessagesOrZeroOnAnError)
{
    const struct {
        const char *what;
        RetrievalScript script;
        int exitCode;
    } cases[] = {
        {"quit message", {{TRUE, FALSE, FALSE}, {7, 3, 0}, 0}, 3},
        // After an error the structure may still hold a dispatched message's wParam.
        {"retrieval error", {{TRUE, -1, FALSE}, {7, 7, 0}, 0}, 0},
    };
    for (const auto &c : cases) {
        retrieval = c.script;
        getMessage = ScriptedGetMessage;
        EXPECT_EQ(c.exitCode, RunMessageLoop()) << c.what;
        getMessage = GetMessageA;
        EXPECT_EQ(2, retrieval.next) << c.what;
    }
}
