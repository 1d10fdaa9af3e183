// pxpack's command line.
#ifndef PXPACK_COMMAND_LINE_H
#define PXPACK_COMMAND_LINE_H

#include <string>
#include <vector>
#include "build_options.h"
#include "code_page.h"
#include "response_file.h"

enum Command { CommandBuild, CommandList, CommandCheck, CommandExtract };

struct CommandLine {
    Command command = CommandBuild;
    BuildOptions build;      // CommandBuild: every file named by an argument
    std::string from;        // CommandBuild: --from DIR, "" when not given
    bool fromGiven = false;
    std::vector<std::string> excludes;  // CommandBuild: each --exclude GLOB, for --from
    std::string setup;       // the setup file that the other commands read
    std::string folder;      // CommandExtract: DIR
    bool json = false;       // CommandList: --json
    unsigned codePage = DEFAULT_CODE_PAGE;  // --codepage N: the code page the package's names are spelled in
    bool codePageGiven = false;              // --codepage was given, not taken by default
    bool quiet = false;                      // --quiet: no notes
    bool progress = false;                   // --progress: progress lines on standard error, on any output
};

// The tool's own version, which --help and --tool-version print.
extern const char kToolVersion[];

// Fills line from the arguments as the author wrote them (UTF-8; the program's name first; response files read): the
// texts that go into the package as they are, every path as the file functions take it (SystemPathOf), a relative one
// from a response file starting from that file's folder, or refused. Returns -1 when a command is to run, or the
// ExitCode to end with once it has printed the help or said what is wrong with the command line (where an argument of
// a response file is wrong, naming the file and line).
int ParseCommandLine(const std::vector<AuthoredArgument> &arguments, CommandLine *line);

#endif
