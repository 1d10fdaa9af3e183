// Installs without windows (/S, /D=, /LOG=) end to end: every outcome's exit code, no window at any time, nothing
// written outside the destination, and the dialog for every other command line.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include "driver.h"
#include "res/resource.h"
#include "src/portable/package_format.h"

namespace {

// The exit codes as administrators' scripts know them, spelled out here so that a slip in the program shows.
enum {
    kAllInstalled = 0,
    kSomeNotInstalled = 1,
    kSetupDamaged = 2,
    kDestinationRefused = 3,
    kSetupNotLoadable = 4,
    kLogNotWritten = 5
};

const std::vector<FixtureFile> &PackageFiles()
{
    static const std::vector<FixtureFile> files = {
        {0, "Deutsch.lng", PatternBytes(3000, 1)},
        {1, "Plugins readme.txt", "Read me first.\r\n"},
        {3, "filters.dll", PatternBytes(250001, 3)},
        {5, "Sharpen.8bf", PatternBytes(65536, 5)},
    };
    return files;
}

// What the destination holds once the package files are installed.
std::vector<std::string> InstalledPackageTree()
{
    return {"Languages\\", "Languages\\Deutsch.lng", "Plugins readme.txt", "Plugins\\", "Plugins\\Adobe 8BF\\",
            "Plugins\\Adobe 8BF\\Sharpen.8bf", "Plugins\\filters.dll"};
}

void ExpectInstalledByteForByte(const std::string &destination, const std::string &what)
{
    EXPECT_EQ(InstalledPackageTree(), ListTree(destination)) << what;
    for (const FixtureFile &file : PackageFiles())
        EXPECT_TRUE(HoldsBytes(destination + CategoryFolder(file.category) + file.name, file.data)) << what;
}

// Runs the setup file with the arguments to its end: its exit code, having checked that it showed no window and
// created none (the hook watched it from its first instruction).
DWORD RunSilently(const std::string &path, const std::string &arguments, const std::string &what,
                  const std::string &workingFolder = "")
{
    SetupProcess setup;
    setup.WatchWindows();
    if (!setup.Start(path, workingFolder, arguments)) {
        ADD_FAILURE() << what << ": cannot start " << path;
        return 12345;
    }
    DWORD code = 12345;
    EXPECT_EQ(1, setup.WaitForExit(&code, StartTimeout())) << what << ": did not end: " << setup.Describe();
    EXPECT_FALSE(setup.sawWindow()) << what;
    std::string classes;
    for (const std::string &className : setup.windowEvents()) classes += " " + className;
    EXPECT_TRUE(setup.windowEvents().empty()) << what << ": windows created or shown:" << classes;
    return code;
}

}  // namespace

TEST(InstallerSilent, InstallsEveryFileIntoANewFolderWithSpacesWithoutAWindow)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Silent Filters", "2.1", PackageFiles());
    ASSERT_FALSE(path.empty());
    // Spaces, no quotes, to the end of the line; with and without the backslash at the end, blanks after it left off.
    const struct {
        const char *what;
        std::string folder;  // below work, new
        std::string tail;    // after the folder on the command line
    } cases[] = {
        {"nested new folders with spaces", "New folder\\Pexolan plug ins", ""},
        {"ending in a backslash, blanks after it", "Second one\\With  two spaces\\", "  "},
    };
    for (const auto &c : cases) {
        std::string destination = work / c.folder;
        DWORD code = RunSilently(path, "/S /D=" + destination + c.tail, c.what);
        EXPECT_EQ((DWORD)kAllInstalled, code) << c.what;
        if (destination.back() != '\\') destination += '\\';
        ExpectInstalledByteForByte(destination, c.what);
    }
}

TEST(InstallerSilent, LogTellsWhatWasInstalledWhereAndWhyNot)
{
    ScratchFolder work;
    // An entry whose name leaves its folder, and one that writes the file of an earlier one.
    std::vector<FixtureFile> files = PackageFiles();
    files.push_back({1, "..\\outside.txt", "escape"});
    files.push_back({0, "DEUTSCH.LNG", "second"});
    std::string path = MakeSetupFile(work, "Logged", "3", files);
    ASSERT_FALSE(path.empty());
    std::string destination = work / "Logged dest\\";
    std::string log = work / "logs here\\install.log";
    ASSERT_TRUE(CreateDirectoryA((work / "logs here").c_str(), NULL));
    // An older log is replaced.
    ASSERT_TRUE(WriteWholeFile(log, "old log"));
    DWORD code = RunSilently(path, "/S /LOG=\"" + log + "\" /D=" + destination, "logged");
    // Refused entries are the setup file's fault.
    EXPECT_EQ((DWORD)kSetupDamaged, code);
    ExpectInstalledByteForByte(destination, "logged");
    const std::vector<std::string> expected = {
        "Package: Logged 3",
        "Destination: " + destination,
        "Installed: " + destination + "Languages\\Deutsch.lng",
        "Installed: " + destination + "Plugins readme.txt",
        "Installed: " + destination + "Plugins\\filters.dll",
        "Installed: " + destination + "Plugins\\Adobe 8BF\\Sharpen.8bf",
        "Not installed: entry 4 \"..\\outside.txt\": its name has a part of only dots and spaces, which names a "
        "folder, not a file",
        "Not installed: entry 5 \"DEUTSCH.LNG\": it would write the file of entry 0, which is kept",
        "Can't install all files! This setup file is damaged or incomplete. Please obtain the setup file again!",
        "Exit code: 2",
    };
    EXPECT_EQ(expected, LogLines(log));
    // Nothing beside the log: its temporary file took its name.
    EXPECT_EQ((std::vector<std::string>{"install.log"}), ListTree(work / "logs here\\"));
}

// Each outcome but success, with nothing written outside the destination (and nothing at all where the
// destination is refused).
TEST(InstallerSilent, EveryOutcomeHasItsOwnExitCode)
{
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;  // of the setup file's image
        std::string destination;                    // below work, after /D=; "" for none of its own
        std::string arguments;                      // the whole command line after the program, when given
        DWORD code;
        std::vector<std::string> written;           // what the destination holds afterwards
    };
    auto none = [](std::string &) {};
    const std::string damagedHeader = "header outside the file";
    const Case cases[] = {
        {"header outside the file",
         [](std::string &i) { PatchLe32(i, TrailerFieldOffset(i, TRAILER_HEADER_OFFSET_AT), (int32_t)i.size()); },
         "dest\\", "", kSetupDamaged, {}},
        {"a byte changed in an entry", [](std::string &i) { i[EntryDataPosition(i, 2) + 1000] ^= 0x20; }, "dest\\",
         "", kSetupDamaged,
         {"Languages\\", "Languages\\Deutsch.lng", "Plugins readme.txt", "Plugins\\", "Plugins\\Adobe 8BF\\",
          "Plugins\\Adobe 8BF\\Sharpen.8bf"}},
        {"another format version",
         [](std::string &i) { PatchBytes(i, TrailerFieldOffset(i, TRAILER_VERSION_AT), "2.0"); }, "dest\\", "",
         kSetupNotLoadable, {}},
        // The installer alone, and downloads cut short: their last bytes are no package of another version.
        {"no package after the installer", [](std::string &i) { i = InstallerImage(); }, "dest\\", "",
         kSetupDamaged, {}},
        {"a download cut by 8 bytes", [](std::string &i) { i.resize(i.size() - 8); }, "dest\\", "", kSetupDamaged, {}},
        {"a download cut inside an entry", [](std::string &i) { i.resize(EntryDataPosition(i, 2) + 1000); }, "dest\\",
         "", kSetupDamaged, {}},
        {"a relative destination", none, "", "/S /D=rel", kDestinationRefused, {}},
        {"a destination on the current drive", none, "", "/S /D=\\rel", kDestinationRefused, {}},
        {"a device path", none, "", "/S /D=\\\\?\\C:\\pexolan", kDestinationRefused, {}},
        {"a destination the code page cannot spell", none, u8"Pexol\u0101n\\", "", kDestinationRefused, {}},
        {"a folder ending in a dot", none, "dest.\\sub\\", "", kDestinationRefused, {}},
        // Windows takes none of these in a folder name; a colon would make a stream of the folder before it.
        {"an asterisk in a folder name", none, "dest\\a*b\\", "", kDestinationRefused, {}},
        {"a colon in a folder name", none, "dest\\a:b\\", "", kDestinationRefused, {}},
        {"a question mark in a folder name", none, "dest\\a?b", "", kDestinationRefused, {}},
        {"a bar in a folder name", none, "dest\\a|b", "", kDestinationRefused, {}},
        {"angle brackets in a folder name", none, "dest\\a<b>", "", kDestinationRefused, {}},
        {"an empty destination", none, "", "/S /D=", kDestinationRefused, {}},
        {"a quoted destination", none, "", "/S /D=\"C:\\Program Files\\Pexolan\"", kDestinationRefused, {}},
        {"a log in a missing folder", none, "dest\\", "/S /LOG=missing\\install.log", kLogNotWritten, {}},
    };
    for (const Case &c : cases) {
        ScratchFolder work;
        std::string image = BuildPackageImage(InstallerImage(), "Outcomes", "1", PackageFiles(), nullptr,
                                              WithChecksums);
        ASSERT_FALSE(image.empty()) << c.what;
        c.damage(image);
        std::string path = WriteSetupFile(work, image);
        ASSERT_FALSE(path.empty()) << c.what;
        std::string destination = work / c.destination;
        std::string arguments = c.arguments;
        if (!c.destination.empty()) arguments += (arguments.empty() ? "/S" : "") + std::string(" /D=") + destination;
        // Started in a folder of its own, so that what a relative name would write there shows.
        ScratchFolder current;
        EXPECT_EQ(c.code, RunSilently(path, arguments, c.what, current.path())) << c.what;
        std::vector<std::string> tree = {kSetupFileName};
        if (!c.written.empty()) {
            for (const std::string &entry : c.written) tree.push_back(c.destination + entry);
            tree.push_back(c.destination);
        }
        std::sort(tree.begin(), tree.end());
        EXPECT_EQ(tree, ListTree(work.path())) << c.what;
        EXPECT_TRUE(ListTree(current.path()).empty()) << c.what;
        EXPECT_FALSE(FolderExists("C:\\pexolan")) << c.what;
    }
}

// Each file that the destination does not take is logged with the system's reason, its words and its number; the
// other files are installed, and what stood in a file's place stays as it was.
TEST(InstallerSilent, FileTheDestinationCannotTakeIsReportedWithTheSystemsReason)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Held", "1", PackageFiles());
    ASSERT_FALSE(path.empty());
    struct Case {
        const char *what;
        std::string blocked;                                // below the destination, where the obstacle stands
        std::function<HANDLE(const std::string &)> arrange; // of the obstacle's path; a handle to close afterwards
        std::vector<std::string> notWritten;                // below the destination
        DWORD error;
    };
    const Case cases[] = {
        {"a read-only file", "Plugins readme.txt",
         [](const std::string &p) {
             WriteWholeFile(p, "kept");
             SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY);
             return INVALID_HANDLE_VALUE;
         },
         {"Plugins readme.txt"}, ERROR_FILE_READ_ONLY},
        {"a folder where the file goes", "Plugins readme.txt",
         [](const std::string &p) {
             CreateDirectoryA(p.c_str(), NULL);
             return INVALID_HANDLE_VALUE;
         },
         {"Plugins readme.txt"}, 336 /* ERROR_DIRECTORY_NOT_SUPPORTED */},
        {"a file another program holds", "Plugins readme.txt",
         [](const std::string &p) {
             WriteWholeFile(p, "kept");
             return CreateFileA(p.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
         },
         {"Plugins readme.txt"}, ERROR_SHARING_VIOLATION},
        // The folder cannot be made, so no file can be created in it.
        {"a file where a folder goes", "Plugins",
         [](const std::string &p) {
             WriteWholeFile(p, "kept");
             return INVALID_HANDLE_VALUE;
         },
         {"Plugins\\filters.dll", "Plugins\\Adobe 8BF\\Sharpen.8bf"}, ERROR_PATH_NOT_FOUND},
    };
    for (const Case &c : cases) {
        ScratchFolder root;
        std::string destination = root / "dest\\";
        ASSERT_TRUE(CreateDirectoryA(destination.c_str(), NULL)) << c.what;
        std::string blocked = destination + c.blocked;
        HANDLE held = c.arrange(blocked);
        std::string log = root / "held.log";
        EXPECT_EQ((DWORD)kSomeNotInstalled, RunSilently(path, "/S /LOG=" + log + " /D=" + destination, c.what));
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        SetFileAttributesA(blocked.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!FolderExists(blocked)) {
            EXPECT_TRUE(HoldsBytes(blocked, "kept")) << c.what;
        }
        std::vector<std::string> lines = LogLines(log);
        for (const std::string &file : c.notWritten) {
            // The system's words differ from one Windows to the next; the lead and the number do not.
            std::string lead = "Not written: " + destination + file + ": the destination took no file there: ";
            std::string number = " (error " + std::to_string(c.error) + ")";
            auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string &l) {
                return l.compare(0, lead.size(), lead) == 0;
            });
            ASSERT_NE(lines.end(), line) << c.what << ": no line for " << file;
            ASSERT_GT(line->size(), lead.size() + number.size()) << c.what << ": " << *line;
            EXPECT_EQ(number, line->substr(line->size() - number.size())) << c.what << ": " << *line;
        }
        for (const FixtureFile &file : PackageFiles()) {
            std::string installed = CategoryFolder(file.category) + file.name;
            if (std::find(c.notWritten.begin(), c.notWritten.end(), installed) == c.notWritten.end()) {
                EXPECT_TRUE(HoldsBytes(destination + installed, file.data)) << c.what << ": " << installed;
            }
        }
        EXPECT_EQ("Exit code: 1", lines.empty() ? "" : lines.back()) << c.what;
    }
}

// A log named as one of the package's files would be replaced by it, or replace it: it is not written, and nothing is
// installed, however the name is spelled.
TEST(InstallerSilent, LogNamedAsAFileOfThePackageIsRefused)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Clash", "1", PackageFiles());
    ASSERT_FALSE(path.empty());
    std::string destination = work / "dest\\";
    ASSERT_TRUE(CreateDirectoryA(destination.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((destination + "Plugins").c_str(), NULL));
    // An old install's file, so that its short name exists too.
    ASSERT_TRUE(WriteWholeFile(destination + "Plugins readme.txt", "old readme"));
    char shortName[MAX_PATH] = "";
    ASSERT_NE(0u, GetShortPathNameA((destination + "Plugins readme.txt").c_str(), shortName, sizeof shortName));
    struct Case {
        const char *what;
        std::string log;  // after /LOG=, quoted
        std::string current;
    };
    const Case cases[] = {
        {"the file's own name", destination + "Plugins readme.txt", ""},
        {"another letter case", destination + "PLUGINS README.TXT", ""},
        {"slashes and a detour", work / "dest/Plugins/../Plugins readme.txt", ""},
        {"relative to the current folder", "dest\\Plugins\\..\\Plugins readme.txt", work.path()},
        {"its short name", shortName, ""},
        {"in a category folder", destination + "Plugins\\filters.dll", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ((DWORD)kLogNotWritten,
                  RunSilently(path, "/S /LOG=\"" + c.log + "\" /D=" + destination, c.what, c.current))
            << c.what;
        EXPECT_TRUE(HoldsBytes(destination + "Plugins readme.txt", "old readme")) << c.what;
        EXPECT_EQ((std::vector<std::string>{"Plugins readme.txt", "Plugins\\"}), ListTree(destination)) << c.what;
    }
    // Beside the package's files, the log is written as ever.
    std::string beside = destination + "Plugins readme.txt.log";
    EXPECT_EQ((DWORD)kAllInstalled, RunSilently(path, "/S /LOG=\"" + beside + "\" /D=" + destination, "beside"));
    for (const FixtureFile &file : PackageFiles())
        EXPECT_TRUE(HoldsBytes(destination + CategoryFolder(file.category) + file.name, file.data)) << file.name;
    std::vector<std::string> lines = LogLines(beside);
    EXPECT_EQ("Exit code: 0", lines.empty() ? "" : lines.back());
}

// The last part of the name that the file system gives path for its short name; "" where it has none.
std::string ShortNameOf(const std::string &path)
{
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    if (length == 0 || length >= sizeof shortPath) return "";
    std::string text = shortPath;
    std::string name = text.substr(text.find_last_of('\\') + 1);
    return _stricmp(name.c_str(), path.substr(path.find_last_of('\\') + 1).c_str()) == 0 ? "" : name;
}

// Names that reach another file or a folder: the short name of an earlier file or of its folder, which the file
// system takes for the earlier file, and a category folder as a file. Each record is refused, the earlier file stays
// whole, the other files are installed, and the run is the package's fault.
TEST(InstallerSilent, NamesThatReachAnotherFileOrAFolderAreRefused)
{
    ScratchFolder names;
    ASSERT_TRUE(WriteWholeFile(names / "LongPluginName.dll", "x"));
    ASSERT_TRUE(CreateDirectoryA((names / "Adobe 8BF").c_str(), NULL));
    const std::string shortFile = ShortNameOf(names / "LongPluginName.dll");
    const std::string shortFolder = ShortNameOf(names / "Adobe 8BF");
    if (shortFile.empty() || shortFolder.empty()) GTEST_SKIP() << "this file system gives no short names";
    const std::string first = PatternBytes(1000, 1);
    const std::string shapedLikeAShortName =
        "its name has a part shaped like a short name with a ~ (such as LONGNA~1.DLL), which Windows may take for "
        "another file's or folder's name";
    const struct {
        const char *what;
        std::vector<FixtureFile> files;
        std::vector<std::string> tree;
        std::string refusal;  // the log line of the refused record
    } cases[] = {
        {"a file's short name",
         {{3, "LongPluginName.dll", first}, {3, shortFile, "ten bytes!"}},
         {"Plugins\\", "Plugins\\LongPluginName.dll"},
         "Not installed: entry 1 \"" + shortFile + "\": " + shapedLikeAShortName},
        {"a folder's short name",
         {{5, "Glow.8bf", first}, {3, shortFolder + "\\Glow.8bf", "ten bytes!"}},
         {"Plugins\\", "Plugins\\Adobe 8BF\\", "Plugins\\Adobe 8BF\\Glow.8bf"},
         "Not installed: entry 1 \"" + shortFolder + "\\Glow.8bf\": " + shapedLikeAShortName},
        {"a category folder as a file",
         {{1, "plugins", "ten bytes!"}, {3, "LongPluginName.dll", first}},
         {"Plugins\\", "Plugins\\LongPluginName.dll"},
         "Not installed: entry 0 \"plugins\": its name is a category folder (Languages, Help, Plugins, Plugins\\Ecw "
         "or Plugins\\Adobe 8BF), which the installer makes, so no file can stand there"},
    };
    for (const auto &c : cases) {
        ScratchFolder work;
        std::string path = MakeSetupFile(work, "Reach", "1", c.files);
        ASSERT_FALSE(path.empty()) << c.what;
        std::string destination = work / "dest\\";
        std::string log = work / "reach.log";
        EXPECT_EQ((DWORD)kSetupDamaged, RunSilently(path, "/S /LOG=" + log + " /D=" + destination, c.what))
            << c.what;
        EXPECT_EQ(c.tree, ListTree(destination)) << c.what;
        EXPECT_TRUE(HoldsBytes(destination + c.tree.back(), first)) << c.what;
        std::vector<std::string> lines = LogLines(log);
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), c.refusal)) << c.what << ": " << c.refusal;
        EXPECT_EQ("Exit code: 2", lines.empty() ? "" : lines.back()) << c.what;
    }
}

// A log that cannot take its name at the end: the install stands, the old log stays, and no temporary file is left.
TEST(InstallerSilent, LogThatCannotBeFinishedGivesItsCodeInPlaceOfSuccess)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Kept log", "1", PackageFiles());
    ASSERT_FALSE(path.empty());
    std::string log = work / "kept.log";
    ASSERT_TRUE(WriteWholeFile(log, "old log"));
    ASSERT_TRUE(SetFileAttributesA(log.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string destination = work / "dest\\";
    EXPECT_EQ((DWORD)kLogNotWritten, RunSilently(path, "/S /LOG=" + log + " /D=" + destination, "kept log"));
    SetFileAttributesA(log.c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectInstalledByteForByte(destination, "kept log");
    EXPECT_TRUE(HoldsBytes(log, "old log"));
    std::vector<std::string> tree = {kSetupFileName, "dest\\", "kept.log"};
    for (const std::string &entry : InstalledPackageTree()) tree.push_back("dest\\" + entry);
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(tree, ListTree(work.path()));
}

// Without /S as an argument of its own the dialog starts as it always did, and the arguments change nothing. The
// hook that watches the silent runs sees this dialog appear, so it would see one there too.
TEST(InstallerSilent, AnyOtherCommandLineGivesTheDialog)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Dialog", "1", PackageFiles());
    ASSERT_FALSE(path.empty());
    std::string elsewhere = work / "elsewhere";
    const std::string argumentLists[] = {
        "/s /D=" + elsewhere, "/SILENT", "x/S", "\"x /S\"", "-S", "/S/D=" + elsewhere, "/D=" + elsewhere + " /S",
    };
    for (const std::string &arguments : argumentLists) {
        SetupProcess setup;
        setup.WatchWindows();
        ASSERT_TRUE(setup.Start(path, "", arguments)) << arguments;
        HWND dialog = setup.WaitForWindow("INSTALLER", "Pexolan PlugIns Installer", StartTimeout());
        ASSERT_NE(nullptr, dialog) << arguments << ": no dialog: " << setup.Describe();
        // The proposal (whatever viewer another test registers meanwhile), never the folder of the command line.
        EXPECT_EQ(std::string::npos, ControlText(dialog, IDC_DESTINATION).find("elsewhere")) << arguments;
        ClickButton(dialog, IDCANCEL);
        DWORD code = 12345;
        ASSERT_EQ(1, setup.WaitForExit(&code)) << arguments;
        EXPECT_EQ(0u, code) << arguments;
        const std::vector<std::string> &events = setup.windowEvents();
        EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "INSTALLER")) << arguments;
        EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path())) << arguments;
    }
}

// The cases that read the viewer's registry key: ctest never runs them beside another test that writes it.
TEST(InstallerSilentRegistry, WithoutADestinationTheViewerFolderIsUsed)
{
    OpenCommandRemover remover;
    ScratchFolder work;
    ScratchFolder viewer;
    std::string path = MakeSetupFile(work, "Viewer", "1", PackageFiles());
    ASSERT_FALSE(path.empty());
    std::string command = "\"" + viewer / "viewer.exe" + "\" \"%1\"";
    SetOpenCommand(command.c_str());
    EXPECT_EQ((DWORD)kAllInstalled, RunSilently(path, "/S", "registered viewer"));
    ExpectInstalledByteForByte(viewer.path(), "registered viewer");
    // A /D= wins over the viewer's folder.
    ScratchFolder other;
    EXPECT_EQ((DWORD)kAllInstalled, RunSilently(path, "/S /D=" + other.path(), "given destination"));
    ExpectInstalledByteForByte(other.path(), "given destination");

    // No viewer, or one whose folder is no folder from a root: nothing to install into, and nothing installed.
    const char *const commands[] = {NULL, "\"pexolan.exe\" \"%1\""};
    for (const char *unusable : commands) {
        SetOpenCommand(unusable);
        ScratchFolder current;
        EXPECT_EQ((DWORD)kDestinationRefused, RunSilently(path, "/S", "no viewer", current.path()));
        EXPECT_TRUE(ListTree(current.path()).empty());
        EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path()));
    }
}
