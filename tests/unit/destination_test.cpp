// Destinations as typed or given after /D=: which the installer takes, made a folder text, and why it refuses the others.
#include <gtest/gtest.h>
#include <string.h>
#include "src/ui/destination.h"
#include "src/ui/installer_dialog.h"

TEST(Destination, EachTextIsTakenOrRefusedForItsOwnReason)
{
    const struct {
        const wchar_t *typed;
        DestinationProblem problem;
        const char *folder; // what is taken, for DestinationFine
    } cases[] = {
        {L"C:\\Program Files\\Pexolan", DestinationFine, "C:\\Program Files\\Pexolan\\"},
        {L"C:\\Pexolan\\", DestinationFine, "C:\\Pexolan\\"},
        {L"\\\\server\\share\\Pexolan", DestinationFine, "\\\\server\\share\\Pexolan\\"},
        {L"C:\\a+b;c=d,e[f]g#h'i", DestinationFine, "C:\\a+b;c=d,e[f]g#h'i\\"},
        {L"Pexolan", DestinationNotAbsolute, ""},
        {L"D:Pexolan", DestinationNotAbsolute, ""},
        {L"\\\\?\\C:\\Pexolan", DestinationDevicePath, ""},
        {L"C:\\Pexolan.", DestinationBadPart, ""},
        // Windows takes none of these in a name: a folder would be made up to the part that holds one, and every
        // file would then fail; a colon after the first part names a stream of a folder instead.
        {L"C:\\Pexolan\\a*b", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan\\a?b", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan\\a<b", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan\\a>b", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan\\a|b", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan\\a\"b", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan\\a:b", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan:stream", DestinationForbiddenCharacter, ""},
        {L"C:\\a\tb\\Pexolan", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexolan\\a\x01", DestinationForbiddenCharacter, ""},
        {L"\\\\ser*ver\\share", DestinationForbiddenCharacter, ""},
        {L"\\\\server\\share\\a:b", DestinationForbiddenCharacter, ""},
        // A forbidden character is named even where the part also ends in a dot.
        {L"C:\\a*.", DestinationForbiddenCharacter, ""},
        {L"C:\\Pexol\u0101n", DestinationNotSpelled, ""},
    };
    for (const auto &c : cases) {
        char folder[PATH_TEXT_SIZE];
        memset(folder, 'x', sizeof folder);
        EXPECT_EQ(c.problem, PrepareDestination(c.typed, folder, sizeof folder)) << c.typed;
        EXPECT_STREQ(c.folder, folder) << c.typed;
        EXPECT_EQ(c.problem == DestinationFine, DestinationMessage(c.problem) == NULL) << c.typed;
    }
    EXPECT_STREQ(kDestinationForbiddenCharacterMessage, DestinationMessage(DestinationForbiddenCharacter));
}
