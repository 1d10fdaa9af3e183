// The system's words for an error number, as the install log quotes them: one line, never cut, never empty of meaning.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>
#include "src/win32/system_error.h"

TEST(SystemErrorText, EachNumberGivesOneLineOrNothing)
{
    const struct {
        DWORD error;
        const char *text;  // the exact text where the installer gives its own words, else NULL for the system's
        bool known;
    } cases[] = {
        {ERROR_ACCESS_DENIED, NULL, true},
        {ERROR_SHARING_VIOLATION, NULL, true},
        {ERROR_PATH_NOT_FOUND, NULL, true},
        // The installer's own refusals read in words where the system has none for them.
        {ERROR_FILE_READ_ONLY, "The file is read only.", true},
        {ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory.", true},
        {0x2FFFFFF0u, NULL, false},
    };
    for (const auto &c : cases) {
        char text[512];
        memset(text, 'x', sizeof text);
        EXPECT_EQ(c.known ? 1 : 0, SystemErrorText(c.error, text, sizeof text)) << c.error;
        if (c.text != NULL) {
            EXPECT_STREQ(c.text, text) << c.error;
        }
        EXPECT_EQ(c.known, strlen(text) > 0) << c.error;
        EXPECT_EQ(nullptr, strpbrk(text, "\r\n")) << c.error;
        EXPECT_NE(' ', text[0] != '\0' ? text[strlen(text) - 1] : 'x') << c.error;
    }
    // A room too small for the text gives none rather than half of it.
    char small[8];
    EXPECT_EQ(0, SystemErrorText(ERROR_DIRECTORY_NOT_SUPPORTED, small, sizeof small));
    EXPECT_STREQ("", small);
}
