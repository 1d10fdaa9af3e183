// pxpack: builds a setup file (installer stub + package of files) from files or a laid-out folder, and lists,
// checks or extracts the package of an existing one. This file picks the command; each lives in a file of its own.
#include <string>
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif
#include <vector>
#include "build_setup.h"
#include "code_page.h"
#include "command_line.h"
#include "extract_setup.h"
#include "folder_walk.h"
#include "list_and_check.h"
#include "progress_line.h"
#include "messages.h"
#include "package_text.h"
#include "pxpack_common.h"
#include "response_file.h"
#include "setup_reading.h"

// The arguments as the author wrote them, as UTF-8: on Windows from the wide command line, since the ANSI one holds
// only what the system's code page spells and puts look-alikes in place of the rest; elsewhere they are UTF-8
// already. 0 when they cannot be had.
static int AuthoredArguments(int argc, char **argv, std::vector<std::string> *authored)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    int ok = wide != NULL;
    for (int i = 0; ok && i < count; i++) {
        int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, NULL, 0, NULL, NULL);
        std::string text(length > 0 ? (size_t)length : 1, '\0');
        ok = length > 0 &&
             WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, &text[0], length, NULL, NULL) == length;
        if (ok) authored->push_back(text.c_str());
    }
    if (wide != NULL) LocalFree(wide);
    if (!ok) PrintError("cannot read the command line as Unicode text");
    return ok;
#else
    authored->assign(argv, argv + argc);
    return 1;
#endif
}

int main(int argc, char **argv)
{
    CommandLine line;
    std::vector<std::string> arguments;
    if (!AuthoredArguments(argc, argv, &arguments)) return ExitUsage;
    std::vector<AuthoredArgument> expanded;
    std::string unread;
    if (!ExpandResponseFiles(arguments, &expanded, &unread)) {
        PrintError(unread);
        return ExitUsage;
    }
    int parsed = ParseCommandLine(expanded, &line);
    if (parsed >= 0) return parsed;
    // A package read without --codepage is read in the code page it records, where it records one.
    bool recorded = false;
    if (line.command != CommandBuild && !line.codePageGiven) {
        unsigned codePage = RecordedCodePageOf(line.setup);
        recorded = codePage != 0;
        if (recorded) line.codePage = codePage;
    }
    CodePageTraits traits;
    std::string error;
    if (!LoadCodePage(line.codePage, &traits, &error)) {
        PrintError(error);
        return ExitUsage;
    }
    TextReading reading;
    reading.codePage = line.codePage;
    reading.codePageChosen = line.codePageGiven;
    reading.codePageRecorded = recorded;
    reading.quiet = line.quiet;
    SilenceNotes(line.quiet);
    SetProgressForm(line.progress, line.quiet);
    line.build.codePage = line.codePage;
    line.build.codePageGiven = line.codePageGiven;
    switch (line.command) {
    case CommandList: return ListSetup(line.setup, line.json, traits, reading);
    case CommandCheck: return CheckSetup(line.setup, traits, reading);
    case CommandExtract: return ExtractSetup(line.setup, line.folder, traits, reading);
    case CommandBuild: break;
    }
    // The folder's files come first, the arguments after them.
    if (line.fromGiven) {
        line.build.from = line.from;
        std::vector<InputFile> folderFiles;
        if (!FilesOfFolder(line.from, line.excludes, traits, line.quiet, &folderFiles)) return ExitFailed;
        line.build.files.insert(line.build.files.begin(), folderFiles.begin(), folderFiles.end());
    }
    return BuildSetup(line.build, traits);
}
