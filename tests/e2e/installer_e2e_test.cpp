// The real installer end to end under Wine: its dialog, its installs, its ways of ending and its refusals of bad packages.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include "driver.h"
#include "hostile_package.h"
#include "res/resource.h"
#include "src/ui/loader_message.h"
#include "src/portable/package_format.h"
#include "src/ui/host_folder.h"

namespace {

// The program's own texts, spelled out here so that a slip in the program's constants shows.
const char kFailureText[] =
    "Can't install all files!\n\nPlease check your destination directory for free space and write permissions!";
const char kDamagedText[] =
    "Can't install all files!\n\nThis setup file is damaged or incomplete.\n\nPlease obtain the setup file again!";
const char kWrongVersionText[] =
    "Wrong EXE version!\n\nThis EXE is created with not compatible Pexolan-Installer version.\nExit.";
const char kTooLongText[] =
    "The destination folder name is too long.\n\nPlease choose a folder with a shorter name.";

// One file of every category, a code above 5 included, from one byte to a quarter megabyte.
std::vector<FixtureFile> EveryCategoryFiles()
{
    return {
        {0, "Deutsch.lng", PatternBytes(3000, 1)},
        {1, "Plugins readme.txt", "Read me first.\r\n"},
        {2, "guide.chm", PatternBytes(70000, 2)},
        {3, "filters.dll", PatternBytes(250001, 3)},
        {4, "ecw.dll", PatternBytes(1, 4)},
        {5, "Sharpen.8bf", PatternBytes(65536, 5)},
        {7, "other.dat", PatternBytes(513, 7)},
    };
}

// Installs into destination and returns the verdict box's text and caption, having closed it; the dialog must go.
void InstallAndReadVerdict(SetupProcess &setup, HWND dialog, const std::string &destination, std::string *text,
                           std::string *caption)
{
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination));
    ClickButton(dialog, IDOK);
    HWND box = setup.WaitForMessageBox();
    ASSERT_NE(nullptr, box) << "no verdict box: " << setup.Describe();
    *text = MessageBoxText(box);
    *caption = WindowText(box);
    PressOk(box);
    EXPECT_TRUE(WaitForWindowGone(dialog)) << "the dialog stayed after the verdict";
    ExpectCleanExit(setup);
}

// Starts the setup file with the open command as registered now, expects folder in the destination box and cancels.
void ExpectProposal(const std::string &path, const std::string &folder, const std::string &what)
{
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog) << what;
    EXPECT_EQ(folder, ControlText(dialog, IDC_DESTINATION)) << what;
    ClickButton(dialog, IDCANCEL);
    ExpectCleanExit(setup);
}

}  // namespace

TEST(Installer, InstallPutsEveryFileIntoItsCategoryFolder)
{
    ScratchFolder work;
    ScratchFolder destination;
    std::vector<FixtureFile> files = EveryCategoryFiles();
    std::string path = MakeSetupFile(work, "ADOBE 8BF PLUGINS", "4.42", files);
    ASSERT_FALSE(path.empty());
    // A file of the same name is replaced whole, even when it was longer; other files stay.
    ASSERT_TRUE(CreateDirectoryA((destination / "Help").c_str(), NULL));
    ASSERT_TRUE(WriteWholeFile(destination / "Help\\guide.chm", PatternBytes(90000, 9)));
    ASSERT_TRUE(WriteWholeFile(destination / "Help\\mine.txt", "mine"));

    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    std::string text, caption;
    InstallAndReadVerdict(setup, dialog, destination.path(), &text, &caption);
    EXPECT_EQ(kSuccessText, text);
    EXPECT_EQ(kMessageCaption, caption);

    std::vector<std::string> expected = {"Help\\", "Help\\mine.txt", "Languages\\", "Plugins\\", "Plugins\\Adobe 8BF\\",
                                         "Plugins\\Ecw\\"};
    for (const FixtureFile &file : files) expected.push_back(CategoryFolder(file.category) + file.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListTree(destination.path()));
    for (const FixtureFile &file : files) {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(destination / (CategoryFolder(file.category) + file.name), &bytes)) << file.name;
        EXPECT_TRUE(bytes == file.data) << file.name << ": " << bytes.size() << " bytes, expected " << file.data.size();
    }
}

TEST(Installer, DialogShowsThePackageNameAndVersionInTheirFields)
{
    struct Case {
        const char *what;
        std::string name, version;
        bool fillFields; // both header fields filled to their last byte, with no zero byte
    };
    const Case cases[] = {
        {"ordinary", "ADOBE 8BF PLUGINS", "4.42", false},
        {"empty", "", "", false},
        {"full fields", std::string(PACKAGE_NAME_SIZE, 'N'), std::string(PACKAGE_VERSION_SIZE, 'V'), true},
    };
    for (const Case &c : cases) {
        ScratchFolder work;
        std::string image = BuildPackageImage(InstallerImage(), c.fillFields ? "" : c.name,
                                              c.fillFields ? "" : c.version, {{1, "a.txt", "alpha"}});
        ASSERT_FALSE(image.empty()) << c.what;
        if (c.fillFields) {
            PatchBytes(image, HeaderOffset(image) + 4, c.name);
            PatchBytes(image, HeaderOffset(image) + 4 + PACKAGE_NAME_SIZE, c.version);
        }
        SetupProcess setup;
        HWND dialog = StartToDialog(setup, WriteSetupFile(work, image));
        ASSERT_NE(nullptr, dialog) << c.what;
        EXPECT_EQ(kDialogTitle, WindowText(dialog)) << c.what;
        EXPECT_EQ(c.name, ControlText(dialog, IDC_PACKAGE_NAME)) << c.what;
        EXPECT_EQ(c.version, ControlText(dialog, IDC_PACKAGE_VERSION)) << c.what;
        // The owner window: same class, the message caption as title, minimized.
        std::vector<HWND> owners = setup.Windows("INSTALLER", kMessageCaption);
        ASSERT_EQ(1u, owners.size()) << c.what;
        EXPECT_TRUE(IsIconic(owners[0])) << c.what;
        EXPECT_EQ(owners[0], GetWindow(dialog, GW_OWNER)) << c.what;
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        ExpectCleanExit(setup);
    }
}

TEST(Installer, EveryWayOfClosingEndsWithoutInstalling)
{
    struct Case {
        const char *what;
        std::function<void(HWND)> close;
    };
    const Case cases[] = {
        {"Cancel", [](HWND dialog) { ClickButton(dialog, IDCANCEL); }},
        {"WM_CLOSE", [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }},
        {"close box", [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        // Alt+F4 as the keyboard delivers it: F4 as a system key with the Alt bit (29) in the key data.
        {"Alt+F4", [](HWND dialog) {
             PostMessageA(dialog, WM_SYSKEYDOWN, VK_F4, (LPARAM)(1 | (0x3E << 16) | (1 << 29)));
         }},
    };
    for (const Case &c : cases) {
        ScratchFolder work;
        ScratchFolder destination;
        std::string path = MakeSetupFile(work, "Closing", "1", {{1, "a.txt", "alpha"}, {3, "b.dll", "beta"}});
        SetupProcess setup;
        HWND dialog = StartToDialog(setup, path);
        ASSERT_NE(nullptr, dialog) << c.what;
        ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination.path())) << c.what;
        c.close(dialog);
        ExpectCleanExit(setup);
        EXPECT_TRUE(ListTree(destination.path()).empty()) << c.what;
        EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path())) << c.what;
    }
}

TEST(Installer, IncompleteInstallShowsTheErrorBox)
{
    struct Case {
        const char *what;
        std::vector<FixtureFile> files;
        bool missingDrive;
        std::vector<std::string> written;
        const char *verdict;   // whose fault: the setup file's, or the destination's
        int damagedEntry = -1; // a byte of this checksummed entry changed, as in a damaged download
    };
    const Case cases[] = {
        // An entry without bytes is never written, so the count falls short; the others are still installed.
        {"zero-size entry", {{1, "a.txt", "alpha"}, {3, "empty.dll", ""}, {2, "c.chm", "gamma"}}, false,
         {"Help\\", "Help\\c.chm", "a.txt"}, kDamagedText},
        {"missing drive", {{1, "a.txt", "alpha"}, {3, "b.dll", "beta"}}, true, {}, kFailureText},
        {"damaged download", {{1, "a.txt", "alpha"}, {3, "b.dll", "beta"}, {2, "c.chm", "gamma"}}, false,
         {"Help\\", "Help\\c.chm", "Plugins\\", "a.txt"}, kDamagedText, 1},
    };
    ASSERT_FALSE(InstallerImage().empty());
    for (const Case &c : cases) {
        ScratchFolder work;
        ScratchFolder destination;
        std::string target = c.missingDrive ? FolderOnMissingDrive() : destination.path();
        ASSERT_FALSE(target.empty()) << c.what;
        std::string image = BuildPackageImage(InstallerImage(), "Incomplete", "1", c.files, nullptr, WithChecksums);
        if (c.damagedEntry >= 0) image[EntryDataPosition(image, c.damagedEntry) + 1] ^= 1;
        std::string path = WriteSetupFile(work, image);
        SetupProcess setup;
        HWND dialog = StartToDialog(setup, path);
        ASSERT_NE(nullptr, dialog) << c.what;
        std::string text, caption;
        InstallAndReadVerdict(setup, dialog, target, &text, &caption);
        EXPECT_EQ(c.verdict, text) << c.what;
        EXPECT_EQ(kMessageCaption, caption) << c.what;
        EXPECT_EQ(c.written, ListTree(destination.path())) << c.what;
    }
}

TEST(Installer, BadPackagesEndWithoutTheDialog)
{
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        const char *message;
    };
    const Case cases[] = {
        {"wrong version", [](std::string &i) { PatchBytes(i, TrailerFieldOffset(i, TRAILER_VERSION_AT), "2.0"); }, kWrongVersionText},
        {"header outside the file", [](std::string &i) { PatchLe32(i, TrailerFieldOffset(i, TRAILER_HEADER_OFFSET_AT), (int32_t)i.size()); },
         kDamagedPackageMessage},
        {"no entries", [](std::string &i) { PatchLe32(i, TrailerFieldOffset(i, TRAILER_ENTRY_COUNT_AT), 0); },
         kDamagedPackageMessage},
        {"no package at all", [](std::string &i) { i = InstallerImage(); }, kDamagedPackageMessage},
    };
    for (const Case &c : cases) {
        ScratchFolder work;
        std::string image = BuildPackageImage(InstallerImage(), "Bad", "1", {{1, "a.txt", "alpha"}});
        c.damage(image);
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(WriteSetupFile(work, image))) << c.what;
        HWND box = setup.WaitForMessageBox();
        ASSERT_NE(nullptr, box) << c.what << ": ended without a message";
        EXPECT_EQ(c.message, MessageBoxText(box)) << c.what;
        EXPECT_TRUE(setup.Windows("INSTALLER", NULL).empty()) << c.what;
        PressOk(box);
        ExpectCleanExit(setup);
        EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path())) << c.what;
    }
}

TEST(Installer, TypedDestinationWithoutBackslashGetsOne)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Typed", "1", {{1, "a.txt", "alpha"}, {2, "b.chm", "beta"}});
    // The destination itself is never made, only category folders below it: root files need it to exist.
    ASSERT_TRUE(CreateDirectoryA((work / "Target").c_str(), NULL));
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    std::string text, caption;
    InstallAndReadVerdict(setup, dialog, work / "Target", &text, &caption);
    EXPECT_EQ(kSuccessText, text);
    // Without the backslash the root file would land beside the folder, as "Targeta.txt".
    std::vector<std::string> expected = {"Target\\", "Target\\Help\\", "Target\\Help\\b.chm", "Target\\a.txt",
                                         kSetupFileName};
    EXPECT_EQ(expected, ListTree(work.path()));
}

TEST(Installer, DestinationFieldTakesAtMost258TypedCharacters)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Typing", "1", {{1, "a.txt", "alpha"}});
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    HWND edit = GetDlgItem(dialog, IDC_DESTINATION);
    DWORD_PTR limit = 0;
    ASSERT_TRUE(SendMessageTimeoutA(edit, EM_GETLIMITTEXT, 0, 0, DRIVER_SEND_FLAGS, DRIVER_TIMEOUT_MS, &limit));
    EXPECT_EQ(258u, limit);
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, ""));
    TypeText(edit, std::string(300, 'a'));
    EXPECT_EQ(std::string(258, 'a'), ControlText(dialog, IDC_DESTINATION));
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    ExpectCleanExit(setup);
}

TEST(Installer, DestinationWithNoRoomForTheBackslashIsRefused)
{
    // A program can put 259 characters into the field past the typing limit; the install must not cut them.
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Long", "1", {{1, "a.txt", "alpha"}});
    std::string tooLong = work / std::string(PATH_TEXT_SIZE - 1 - work.path().size(), 'd');
    ASSERT_EQ(259u, tooLong.size());
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, tooLong));
    ASSERT_EQ(tooLong, ControlText(dialog, IDC_DESTINATION));
    ClickButton(dialog, IDOK);
    HWND box = setup.WaitForMessageBox();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(kTooLongText, MessageBoxText(box));
    PressOk(box);
    ASSERT_TRUE(WaitForWindowGone(box));
    // The dialog stays for another try, with the text as it was.
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(tooLong, ControlText(dialog, IDC_DESTINATION));
    ClickButton(dialog, IDCANCEL);
    ExpectCleanExit(setup);
    EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path()));
}

// Every case that reads the viewer's registry key is here, in one test, and ctest never runs it beside another
// test that writes the key.
TEST(InstallerRegistry, ProposesTheViewerFolderFromItsOpenCommand)
{
    OpenCommandRemover remover;
    ScratchFolder work;
    ScratchFolder viewer;
    std::string path = MakeSetupFile(work, "Proposed", "1", {{1, "a.txt", "alpha"}, {3, "b.dll", "beta"}});

    std::string command = "\"" + viewer / "viewer.exe" + "\" \"%1\"";
    SetOpenCommand(command.c_str());
    {
        SetupProcess setup;
        HWND dialog = StartToDialog(setup, path);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(viewer.path(), ControlText(dialog, IDC_DESTINATION));
        // Accepting the proposal installs there.
        ClickButton(dialog, IDOK);
        HWND box = setup.WaitForMessageBox();
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(kSuccessText, MessageBoxText(box));
        PressOk(box);
        ExpectCleanExit(setup);
        EXPECT_EQ((std::vector<std::string>{"Plugins\\", "Plugins\\b.dll", "a.txt"}), ListTree(viewer.path()));
    }

    // The program path as the system reads the command: quoted, or unquoted up to its first blank. A program
    // named without a folder from a root proposes nothing.
    const struct {
        const char *command;
        const char *proposed;
    } commands[] = {
        {"\"pexolan.exe\" \"%1\"", ""},
        {"D:\\Viewer\\pexolan.exe %1", "D:\\Viewer\\"},
        {"\"D:\\Program Files\\Pexolan\\pexolan.exe\" \"%1\"", "D:\\Program Files\\Pexolan\\"},
    };
    for (const auto &c : commands) {
        SetOpenCommand(c.command);
        ExpectProposal(path, c.proposed, c.command);
    }

    // No value, and a value that the code page can only spell with a look-alike ("Pexolan" for the
    // registered "Pexol\u0101n"), both propose nothing.
    std::wstring lookAlike = WideFromUtf8("\"" + viewer.path() + u8"Pexol\u0101n\\viewer.exe\" \"%1\"");
    const std::function<void()> proposals[] = {
        [] { SetOpenCommand(NULL); },
        [&] { SetWideOpenCommand(lookAlike); },
    };
    for (const auto &propose : proposals) {
        propose();
        ExpectProposal(path, "", "no proposal");
    }
}

// Run by ctest with a Japanese locale, so that the installer's ANSI code page is 932.
TEST(InstallerCodePage, TrailBytesEqualToABackslashAreNotSeparators)
{
    ASSERT_EQ(932u, GetACP()) << "ctest runs this case under a Japanese locale (LC_ALL=ja_JP.UTF-8)";
    OpenCommandRemover remover;
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Code page", "1", {{1, "a.txt", "alpha"}});
    // 0x95 0x5C is one character in code page 932, whose second byte equals a backslash.
    const struct {
        const char *command;
        const char *folder;
    } cases[] = {
        {"\"C:\\Tools\\\x95\x5C" "ab\\viewer.exe\" \"%1\"", "C:\\Tools\\\x95\x5C" "ab\\"},
        {"\"C:\\Tools\\\x95\x5C" "viewer.exe\"", "C:\\Tools\\"},
    };
    for (const auto &c : cases) {
        SetOpenCommand(c.command);
        ExpectProposal(path, c.folder, c.command);
    }
}

TEST(Installer, BrowsePickerOpensOnTheTypedFolderAndReturnsTheChoice)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Browse", "1", {{1, "a.txt", "alpha"}});
    // Not below the temporary folder: Wine's picker fails to find a folder whose parents change while it looks,
    // and the other tests make and remove folders there all the time.
    FolderOutsideTemp outside;
    ASSERT_FALSE(outside.path.empty());
    std::string chosen = outside.path + "Chosen folder\\";
    ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), NULL));
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);

    struct Case {
        const char *what;
        std::string typed;
        int button;
        std::string shown; // the edit box's text once the picker is gone
    };
    const Case cases[] = {
        {"cancelled", chosen, IDCANCEL, chosen},
        {"cancelled on text naming no folder", "no such folder", IDCANCEL, "no such folder"},
        // The picker opens on the typed folder; the path it returns lacks the backslash, which comes back.
        {"folder chosen", chosen, IDOK, chosen},
        {"folder typed without backslash", outside.path + "Chosen folder", IDOK, chosen},
        {"drive root", "C:\\", IDOK, "C:\\"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, c.typed)) << c.what;
        ClickButton(dialog, IDC_BROWSE);
        HWND picker = setup.WaitForWindow("#32770", NULL);
        ASSERT_NE(nullptr, picker) << c.what;
        EXPECT_EQ(dialog, GetWindow(picker, GW_OWNER)) << c.what;
        PostMessageA(picker, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), (LPARAM)GetDlgItem(picker, c.button));
        ASSERT_TRUE(WaitForWindowGone(picker)) << c.what;
        EXPECT_EQ(c.shown, ControlText(dialog, IDC_DESTINATION)) << c.what;
    }
    ClickButton(dialog, IDCANCEL);
    ExpectCleanExit(setup);
    EXPECT_EQ(std::vector<std::string>{"Chosen folder\\"}, ListTree(outside.path));
    RemoveDirectoryA(chosen.c_str());
}
