// Running the builder of this build tree as an author runs it, and reading what it prints.
#include "pxpack_runner.h"

#include "fixtures.h"

static std::string PxpackPath()
{
    return WindowsPathOf(PX_PXPACK_PATH);
}

// The installer of this build tree, as the builder wants its stub, padded with zeros to size when that is larger.
std::string InstallerStub(size_t size)
{
    std::string stub;
    if (!ReadWholeFile(WindowsPathOf(PX_SETUP_PATH), &stub)) return std::string();
    if (stub.size() < size) stub.resize(size, '\0');
    return stub;
}

// Quotes one argument so that the run-time library's command-line parser gives it back unchanged.
static std::string QuoteArgument(const std::string &argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

static HANDLE InheritableFile(const std::string &path)
{
    SECURITY_ATTRIBUTES security = {sizeof security, NULL, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

// The text of a code page (CP_ACP, or CP_UTF8) as wide text.
static std::wstring WideOf(const std::string &text, UINT codePage)
{
    int length = MultiByteToWideChar(codePage, 0, text.c_str(), -1, NULL, 0);
    std::wstring wide(length > 0 ? (size_t)length : 1, L'\0');
    if (length <= 0 || MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], length) != length) return L"";
    return wide.c_str();
}

// Runs the builder in folder with the given arguments, text of the given code page, and collects its exit code and
// both outputs.
RunResult RunPxpackIn(const std::vector<std::string> &arguments, const std::string &folder, UINT codePage)
{
    ScratchFolder capture;
    std::string commandLine = QuoteArgument(PxpackPath());
    for (const std::string &argument : arguments) commandLine += " " + QuoteArgument(argument);
    std::wstring wideLine = WideOf(commandLine, codePage);
    HANDLE out = InheritableFile(capture / "out.txt");
    HANDLE err = InheritableFile(capture / "err.txt");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    RunResult result = {0xFFFFFFFFu, "", "", ""};
    DWORD startError = 0;
    if (StartProcessRetrying(
            [&] {
                return CreateProcessW(NULL, &wideLine[0], NULL, NULL, TRUE, 0, NULL, WideOf(folder, CP_ACP).c_str(),
                                      &startup, &process);
            },
            &startError)) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        result.err = "CreateProcessW failed (error " + std::to_string(startError) + ") for " + commandLine;
    }
    CloseHandle(out);
    CloseHandle(err);
    ReadWholeFile(capture / "out.txt", &result.out);
    std::string err_text;
    if (ReadWholeFile(capture / "err.txt", &err_text)) result.err += err_text;
    // The tests build with the 64-bit installer, on which every build notes that the setup file needs 64-bit Windows:
    // kept apart, so that a case sees the notes of its own build.
    const std::string stubNote = "pxpack: note: stub ";
    const std::string is64Bit = " is a 64-bit program; the setup file runs only on 64-bit Windows";
    std::string kept;
    for (size_t at = 0; at < result.err.size();) {
        size_t end = result.err.find('\n', at);
        end = end == std::string::npos ? result.err.size() : end + 1;
        std::string line = result.err.substr(at, end - at);
        size_t said = line.find(is64Bit);
        bool note = line.compare(0, stubNote.size(), stubNote) == 0 && said != std::string::npos &&
                    line.find_first_not_of("\r\n", said + is64Bit.size()) == std::string::npos;
        (note ? result.stubNote : kept) += line;
        at = end;
    }
    result.err = kept;
    return result;
}

// Arguments in the system's ANSI code page, as a program started with CreateProcessA passes them.
RunResult RunPxpack(const std::vector<std::string> &arguments, const std::string &folder)
{
    return RunPxpackIn(arguments, folder, CP_ACP);
}

std::vector<std::string> BuildArguments(const std::string &name, const std::string &version,
                                        const std::vector<std::string> &files)
{
    std::vector<std::string> arguments = {"--stub", "stub.exe", "--out", "out.exe", "--name", name,
                                          "--version", version};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
}

// The line of a listing that ends with the given entry name.
std::string ListingLine(const std::string &listing, const std::string &name)
{
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The name ends the line, or a note in brackets follows it.
        size_t note = line.find("  (");
        std::string shown = note == std::string::npos ? line : line.substr(0, note);
        if (shown.size() >= name.size() + 2 &&
            shown.compare(shown.size() - name.size() - 2, std::string::npos, "  " + name) == 0)
            return line;
        start = end + 1;
    }
    return std::string();
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}
