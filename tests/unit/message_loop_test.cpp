// The message loop of start-up: its exit code is the quit message's, or 0 when the retrieval fails.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>
#include "src/ui/message_loop.h"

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
