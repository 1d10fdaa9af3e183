// pxpack: builds a setup file (installer stub + package of files) from files or a laid-out folder, and lists,
// checks or extracts the package of an existing one. This file picks the command; each lives in a file of its own.
#include <string>
#include <vector>
#include "build_setup.h"
#include "code_page.h"
#include "command_line.h"
#include "extract_setup.h"
#include "folder_walk.h"
#include "list_and_check.h"
#include "pxpack_common.h"

int main(int argc, char **argv)
{
    CommandLine line;
    int parsed = ParseCommandLine(argc, argv, &line);
    if (parsed >= 0) return parsed;
    CodePageTraits traits;
    std::string error;
    if (!LoadCodePage(line.codePage, &traits, &error)) {
        PrintError(error);
        return ExitUsage;
    }
    switch (line.command) {
    case CommandList: return ListSetup(line.setup);
    case CommandCheck: return CheckSetup(line.setup, traits);
    case CommandExtract: return ExtractSetup(line.setup, line.folder, traits);
    case CommandBuild: break;
    }
    // The folder's files come first, the arguments after them.
    if (line.fromGiven) {
        line.build.from = line.from;
        std::vector<InputFile> folderFiles;
        if (!FilesOfFolder(line.from, line.excludes, traits, &folderFiles)) return ExitFailed;
        line.build.files.insert(line.build.files.begin(), folderFiles.begin(), folderFiles.end());
    }
    return BuildSetup(line.build, traits);
}
