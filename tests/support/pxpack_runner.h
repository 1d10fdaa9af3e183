// Running the builder of this build tree as an author runs it, and reading what it prints.
#ifndef PXPACK_RUNNER_H
#define PXPACK_RUNNER_H

#include <windows.h>
#include <string>
#include <vector>

struct RunResult {
    DWORD exitCode;
    std::string out;
    std::string err;       // the error output, without the note on a 64-bit stub
    std::string stubNote;  // that note's line, where the builder printed one
};

// The installer of this build tree, as the builder wants its stub, padded with zeros to size when that is larger.
std::string InstallerStub(size_t size = 0);

// Runs the builder in folder with the given arguments, text of the given code page (CP_ACP, or CP_UTF8), and
// collects its exit code and both outputs.
RunResult RunPxpackIn(const std::vector<std::string> &arguments, const std::string &folder, UINT codePage);

// Arguments in the system's ANSI code page, as a program started with CreateProcessA passes them.
RunResult RunPxpack(const std::vector<std::string> &arguments, const std::string &folder);

// --stub stub.exe --out out.exe --name name --version version, then the file arguments.
std::vector<std::string> BuildArguments(const std::string &name, const std::string &version,
                                        const std::vector<std::string> &files);

// The line of a listing whose entry has the given name (a note in brackets may follow it), without its line end; ""
// when there is none.
std::string ListingLine(const std::string &listing, const std::string &name);

// The lines of a program's output, without their line ends.
std::vector<std::string> Lines(const std::string &text);

#endif
