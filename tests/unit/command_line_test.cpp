// The installer's command line: which texts start an install without windows, with which destination and log.
#include <gtest/gtest.h>
#include <string>
#include "src/portable/command_line.h"

namespace {

std::string Narrow(const wchar_t *text)
{
    std::string narrow;
    for (; *text != L'\0'; text++) narrow += *text < 0x80 ? (char)*text : '?';
    return narrow;
}

}  // namespace

TEST(CommandLine, OptionsAsAdministratorsWriteThem)
{
    const struct {
        const wchar_t *line;
        int silent;
        const char *destination;  // NULL: no /D=
        int quoted;
        const char *log;          // NULL: no /LOG=
    } cases[] = {
        // Without /S as an argument of its own, nothing is silent, whatever else is there.
        {L"setup.exe", 0, NULL, 0, NULL},
        {L"\"C:\\My Downloads\\setup.exe\"", 0, NULL, 0, NULL},
        {L"setup.exe /s", 0, NULL, 0, NULL},
        {L"setup.exe /SILENT", 0, NULL, 0, NULL},
        {L"setup.exe /S/D=C:\\x", 0, NULL, 0, NULL},
        {L"setup.exe -S", 0, NULL, 0, NULL},
        {L"setup.exe x/S", 0, NULL, 0, NULL},
        {L"setup.exe \"x /S\"", 0, NULL, 0, NULL},
        // The program's name is no argument, even when it is /S.
        {L"/S", 0, NULL, 0, NULL},
        {L"\"/S\"", 0, NULL, 0, NULL},
        {L"\"C:\\a b\\setup.exe\"/S", 1, NULL, 0, NULL},
        // /S anywhere before /D=, between blanks or tabs, and in quotes.
        {L"setup.exe /S", 1, NULL, 0, NULL},
        {L"setup.exe\t/S\t", 1, NULL, 0, NULL},
        {L"setup.exe x /S y", 1, NULL, 0, NULL},
        {L"setup.exe \"/S\"", 1, NULL, 0, NULL},
        {L"\"C:\\My Downloads\\setup.exe\" /NCRC /S", 1, NULL, 0, NULL},
        // /D= runs to the end of the line, spaces included; blanks at its end are no part of it.
        {L"setup.exe /S /D=C:\\Program Files\\Pexolan", 1, "C:\\Program Files\\Pexolan", 0, NULL},
        {L"setup.exe /S /D=C:\\Program Files\\Pexolan  \t", 1, "C:\\Program Files\\Pexolan", 0, NULL},
        {L"setup.exe /S /D=C:\\a /S /LOG=x", 1, "C:\\a /S /LOG=x", 0, NULL},
        {L"setup.exe /D=C:\\a /S", 0, "C:\\a /S", 0, NULL},
        {L"setup.exe /S /D=", 1, "", 0, NULL},
        {L"setup.exe /S /d=C:\\x", 1, NULL, 0, NULL},
        {L"setup.exe /S x/D=C:\\x", 1, NULL, 0, NULL},
        // Quotes around or inside the folder are kept and seen, so that the folder is refused, not guessed.
        {L"setup.exe /S /D=\"C:\\Program Files\\Pexolan\"", 1, "\"C:\\Program Files\\Pexolan\"", 1, NULL},
        {L"setup.exe /S \"/D=C:\\Program Files\\Pexolan\"", 1, "C:\\Program Files\\Pexolan\"", 1, NULL},
        // /LOG= is one argument before /D=; quotes let its name hold spaces.
        {L"setup.exe /S /LOG=C:\\logs\\px.log /D=C:\\x", 1, "C:\\x", 0, "C:\\logs\\px.log"},
        {L"setup.exe /S /LOG=\"C:\\my logs\\px.log\" /D=C:\\x", 1, "C:\\x", 0, "C:\\my logs\\px.log"},
        {L"setup.exe /S \"/LOG=C:\\my logs\\px.log\"", 1, NULL, 0, "C:\\my logs\\px.log"},
        {L"setup.exe /LOG=px.log /S", 1, NULL, 0, "px.log"},
        {L"setup.exe /S /LOG=", 1, NULL, 0, ""},
        {L"setup.exe /S /log=px.log", 1, NULL, 0, NULL},
    };
    for (const auto &c : cases) {
        InstallerOptions options;
        ParseInstallerCommandLine(c.line, &options);
        std::string what = Narrow(c.line);
        EXPECT_EQ(c.silent, options.silent) << what;
        EXPECT_EQ(c.destination != NULL, options.destinationGiven != 0) << what;
        if (c.destination != NULL) {
            EXPECT_EQ(c.destination, Narrow(options.destination)) << what;
        }
        EXPECT_EQ(c.quoted, options.destinationQuoted) << what;
        EXPECT_EQ(0, options.destinationCut) << what;
        EXPECT_EQ(c.log != NULL, options.logGiven != 0) << what;
        if (c.log != NULL) {
            EXPECT_EQ(c.log, Narrow(options.logPath)) << what;
        }
        EXPECT_EQ(0, options.logCut) << what;
    }
}

TEST(CommandLine, TextsTooLongToUseAreMarkedNotCut)
{
    // The longest texts that fit, and one character more, for the destination and the log.
    const size_t longest = OPTION_TEXT_SIZE - 1;
    for (size_t length : {longest, longest + 1, longest + 300}) {
        std::wstring folder(length, L'd');
        InstallerOptions options;
        ParseInstallerCommandLine((L"setup.exe /S /LOG=" + folder + L" /D=" + folder).c_str(), &options);
        EXPECT_EQ(1, options.silent) << length;
        EXPECT_EQ(length > longest, options.destinationCut != 0) << length;
        EXPECT_EQ(length > longest, options.logCut != 0) << length;
        EXPECT_EQ(length > longest ? 0 : length, wcslen(options.destination)) << length;
        EXPECT_EQ(length > longest ? 0 : length, wcslen(options.logPath)) << length;
    }
    // An argument too long to be anything is passed over whole: the /S after it still counts.
    InstallerOptions options;
    ParseInstallerCommandLine((L"setup.exe " + std::wstring(5000, L'x') + L" /S").c_str(), &options);
    EXPECT_EQ(1, options.silent);
}
