// A package built for systems of another language for non-Unicode programs, run on this one: nothing is written, the
// dialog's place is taken by a message naming both languages, /S exits 6 with a log that names both code pages, and
// a package of that code page whose names are ASCII installs. The cases fit any system: on a Western one (the 64-bit
// run) the package is Japanese, on a Japanese one (the code page run of ctest and of the 32-bit run) it is Western.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "driver.h"

namespace {

// The exit code of the refusal, as administrators' scripts know it.
const DWORD kOtherCodePageExit = 6;

struct ForeignPackage {
    unsigned codePage;
    std::string language;
    std::string name;  // UTF-8, outside ASCII, spelled by codePage and not by the system's
};

ForeignPackage ForeignToThisSystem()
{
    if (GetACP() == 932) return {1252, "Western European", u8"Caf\u00E9.txt"};
    return {932, "Japanese", u8"\u65E5\u672C.dll"};
}

// "Western European (code page 1252)" for the systems the tests run on; the number alone elsewhere.
std::string SystemLanguage()
{
    const unsigned system = GetACP();
    if (system == 1252) return "Western European (code page 1252)";
    if (system == 932) return "Japanese (code page 932)";
    return "code page " + std::to_string(system);
}

// The refusal's text, spelled out here so that a slip in the program shows.
std::string RefusalText(const ForeignPackage &foreign)
{
    return "This setup file is for systems whose language for non-Unicode programs is " + foreign.language +
           " (code page " + std::to_string(foreign.codePage) + "). This system's is " + SystemLanguage() +
           ": its files would get other names here, so nothing was installed.\n\nPlease obtain the setup file made "
           "for your language, or set the language for non-Unicode programs to " + foreign.language +
           " and restart Windows.\nExit.";
}

// Builds work\setupName with pxpack for the package's code page, one file under the install name given.
std::string BuildForeignSetup(const ScratchFolder &work, const ForeignPackage &foreign, const std::string &setupName,
                              const std::string &packageName, const std::string &installName)
{
    if (!WriteWholeFile(work / "stub.exe", InstallerImage()) || !WriteWholeFile(work / "a.bin", "alpha")) return "";
    const std::string setup = work / setupName;
    int built = RunBuilder({"--codepage", std::to_string(foreign.codePage), "--stub", work / "stub.exe", "--out", setup,
                            "--name", packageName, "--version", "1", "plugins:" + work / "a.bin=" + installName});
    return built == 0 ? setup : "";
}

DWORD RunToExit(const std::string &path, const std::string &arguments)
{
    SetupProcess setup;
    if (!setup.Start(path, "", arguments)) return 12345;
    DWORD code = 12345;
    EXPECT_EQ(1, setup.WaitForExit(&code, StartTimeout())) << setup.Describe();
    return code;
}

}  // namespace

TEST(InstallerForeignCodePage, DialogRunSaysWhichLanguageThePackageIsForAndWritesNothing)
{
    const ForeignPackage foreign = ForeignToThisSystem();
    ScratchFolder work;
    const std::string path = BuildForeignSetup(work, foreign, "foreign.exe", "Foreign", foreign.name);
    ASSERT_FALSE(path.empty());
    const std::vector<std::string> before = ListTree(work.path());
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(path));
    HWND box = setup.WaitForMessageBox();
    ASSERT_NE(nullptr, box) << setup.Describe();
    EXPECT_EQ(RefusalText(foreign), MessageBoxText(box));
    EXPECT_TRUE(setup.Windows("INSTALLER", NULL).empty());
    PressOk(box);
    ExpectCleanExit(setup);
    EXPECT_EQ(before, ListTree(work.path()));
}

TEST(InstallerForeignCodePage, SilentRunExitsWithItsCodeAndLogsBothCodePages)
{
    const ForeignPackage foreign = ForeignToThisSystem();
    ScratchFolder work;
    const std::string path = BuildForeignSetup(work, foreign, "foreign.exe", "Foreign", foreign.name);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(kOtherCodePageExit, RunToExit(path, "/S /LOG=" + work / "install.log" + " /D=" + work / "dest\\"));
    EXPECT_FALSE(FolderExists(work / "dest"));
    std::string refusal = RefusalText(foreign);
    for (size_t at = refusal.find("\n\n"); at != std::string::npos; at = refusal.find("\n\n")) refusal.replace(at, 2, " ");
    for (size_t at = refusal.find('\n'); at != std::string::npos; at = refusal.find('\n')) refusal.replace(at, 1, " ");
    const std::vector<std::string> lines = LogLines(work / "install.log");
    ASSERT_EQ(3u, lines.size()) << (lines.empty() ? "no log" : lines[0]);
    EXPECT_EQ(0u, lines[0].find("Package: Foreign 1")) << lines[0];
    EXPECT_EQ("Setup file refused: " + refusal, lines[1]);
    EXPECT_EQ("Exit code: 6", lines[2]);
}

// The refusal is about names: a package of the other code page whose files have ASCII names installs, whatever its
// own name holds.
TEST(InstallerForeignCodePage, AsciiNamesOfAnotherCodePageInstall)
{
    const ForeignPackage foreign = ForeignToThisSystem();
    ScratchFolder work;
    const std::string path = BuildForeignSetup(work, foreign, "ascii.exe", foreign.name, "plain.dll");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(0u, RunToExit(path, "/S /D=" + work / "dest\\"));
    EXPECT_TRUE(HoldsBytes(work / "dest\\Plugins\\plain.dll", "alpha"));
}
