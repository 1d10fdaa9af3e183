// Destinations end to end: folder names that end in a byte equal to a backslash, texts that name no folder from a
// root, a run ended half way, and a run that other programs try to start again or end while it copies.
#include <gtest/gtest.h>
#include <ctype.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "driver.h"
#include "res/resource.h"
#include "src/portable/package_format.h"
#include "src/ui/installer_dialog.h"

namespace {

const std::vector<FixtureFile> kSmallPackage = {{1, "px-readme.txt", "Read me.\r\n"},
                                                {2, "px-help.chm", PatternBytes(5000, 31)}};

// What a folder holds once kSmallPackage is in it, below the prefix given.
std::vector<std::string> SmallPackageTree(const std::string &prefix)
{
    return {prefix, prefix + "Help\\", prefix + "Help\\px-help.chm", prefix + "px-readme.txt"};
}

void ExpectSmallPackageIn(const std::string &folder, const std::string &what)
{
    for (const FixtureFile &file : kSmallPackage)
        EXPECT_TRUE(HoldsBytes(folder + CategoryFolder(file.category) + file.name, file.data)) << what;
}

// UTF-8 text in the ANSI code page, as the dialog's controls answer in it.
std::string AnsiFromUtf8(const std::string &text)
{
    std::wstring wide = WideFromUtf8(text);
    char ansi[4 * PATH_TEXT_SIZE];
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof ansi, NULL, NULL);
    return length > 0 ? std::string(ansi, (size_t)length - 1) : "";
}

// The name of a file in folder that matches pattern (such as "~px*.tmp"), or "" when none does.
std::string FileMatching(const std::string &folder, const char *pattern)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideFromUtf8(folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    return Utf8FromWide(found.cFileName);
}

// Waits until a file matching pattern stands in folder: the copy of an entry has begun. 1 when it came.
int WaitForFileMatching(const std::string &folder, const char *pattern)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < StartTimeout()) {
        if (!FileMatching(folder, pattern).empty()) return 1;
        Sleep(1);
    }
    return 0;
}

// 1 when the name is one an interrupted run leaves: "~px", six letters or digits, ".tmp".
bool IsTemporaryName(const std::string &name)
{
    if (name.size() != 13 || name.compare(0, 3, "~px") != 0 || name.compare(9, 4, ".tmp") != 0) return false;
    return std::all_of(name.begin() + 3, name.begin() + 9, [](char c) { return isdigit(c) || islower(c); });
}

}  // namespace

// Run by ctest with a Japanese locale, so that the installer's ANSI code page is 932: each of these characters has
// a second byte equal to a backslash, so a folder named with it ends in that byte.
TEST(InstallerCodePage, FoldersEndingInATrailByteReceiveTheirFilesInside)
{
    if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
    FolderOutsideTemp outside;
    ASSERT_FALSE(outside.path.empty());
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Code page", "1", kSmallPackage);
    ASSERT_FALSE(path.empty());
    const std::string parent = outside.path;

    enum Way { Typed, TypedWithBackslash, Picked };
    for (const char *name : {u8"\u8868", u8"\u30BD", u8"\u80FD"}) { // 表, ソ, 能
        for (Way way : {Typed, TypedWithBackslash, Picked}) {
            std::string what = std::string(name) + (way == Typed ? " typed" : way == Picked ? " picked" : " typed\\");
            std::string folder = parent + name;
            ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(folder).c_str(), NULL)) << what;
            SetupProcess setup;
            HWND dialog = StartToDialog(setup, path);
            ASSERT_NE(nullptr, dialog) << what;
            ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, way == TypedWithBackslash ? folder + "\\" : folder));
            if (way == Picked) {
                // The picker opens on the typed folder; its OK hands it back as a folder text.
                for (int button : {IDCANCEL, IDOK}) {
                    ClickButton(dialog, IDC_BROWSE);
                    HWND picker = setup.WaitForWindow("#32770", NULL);
                    ASSERT_NE(nullptr, picker) << what;
                    PostMessageA(picker, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(picker, button));
                    ASSERT_TRUE(WaitForWindowGone(picker)) << what;
                }
                EXPECT_EQ(AnsiFromUtf8(folder + "\\"), ControlText(dialog, IDC_DESTINATION)) << what;
            }
            EXPECT_EQ(kInstallSuccessMessage, PressInstall(setup, dialog)) << what;
            ExpectCleanExit(setup);
            EXPECT_EQ(SmallPackageTree(std::string(name) + "\\"), ListTree(parent)) << what;
            ExpectSmallPackageIn(folder + "\\", what);
            RemoveTree(parent);
        }
    }
}

TEST(InstallerCodePage, NamesEndingInATrailByteArePackedExtractedAndInstalledWhole)
{
    if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Code page", "1", kSmallPackage);
    ASSERT_FALSE(path.empty());
    const std::string hyou = u8"\u8868", nou = u8"\u80FD", so = u8"\u30BD"; // 表, 能, ソ
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(work / hyou).c_str(), NULL));
    EXPECT_EQ(0, RunBuilder({"--extract", path, work / hyou}));
    std::vector<std::string> expected = SmallPackageTree(hyou + "\\");
    expected.push_back(kSetupFileName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListTree(work.path()));
    ExpectSmallPackageIn(work / hyou + "\\", "extracted");

    // ソ.txt, packed for code page 932 from the folder ソ and extracted into 能: the install name is the whole
    // name after the last separator that is a whole character, and it is written inside the folder.
    const std::string source = PatternBytes(1000, 33);
    const std::string file = so + ".txt";
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(work / so).c_str(), NULL));
    ASSERT_TRUE(WriteWholeFile(work / (so + "\\" + file), source));
    ASSERT_TRUE(WriteWholeFile(work / "stub.exe", InstallerImage()));
    EXPECT_EQ(0, RunBuilder({"--codepage", "932", "--stub", work / "stub.exe", "--out", work / "built.exe", "--name",
                             "Code page", "--version", "1", "root:" + work / (so + "\\" + file)}));
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(work / nou).c_str(), NULL));
    EXPECT_EQ(0, RunBuilder({"--codepage", "932", "--extract", work / "built.exe", work / nou}));
    EXPECT_EQ(std::vector<std::string>{file}, ListTree(work / (nou + "\\")));
    EXPECT_TRUE(HoldsBytes(work / (nou + "\\" + file), source));

    // The installer writes the same name inside a folder named ソ.
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, work / "built.exe");
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, work / so));
    EXPECT_EQ(kInstallSuccessMessage, PressInstall(setup, dialog));
    ExpectCleanExit(setup);
    EXPECT_EQ(std::vector<std::string>{file}, ListTree(work / (so + "\\")));
    EXPECT_TRUE(HoldsBytes(work / (so + "\\" + file), source));
}

// Empty, relative and drive-relative texts would install below whatever folder or drive is current.
TEST(InstallerDestinations, TextsThatNameNoFolderFromARootAreRefusedAloud)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Refused", "1", kSmallPackage);
    ASSERT_FALSE(path.empty());
    // Where each text would have put the files: the working folder (the setup file's), and the roots of C: and D:.
    const std::string places[] = {work.path(), work / "rel\\", "C:\\", "C:\\x\\", "D:\\", "D:\\x\\"};
    for (const std::string &place : places)
        ASSERT_FALSE(FileExists(place + "px-readme.txt") || FileExists(place + "Help\\px-help.chm")) << place;

    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    for (const char *text : {"", "rel", "rel\\", "\\x", "D:x", "C:x", "x:", "\\\\server"}) {
        ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, text)) << text;
        EXPECT_EQ(kDestinationNotAbsoluteMessage, PressInstall(setup, dialog)) << text;
        EXPECT_TRUE(IsWindow(dialog)) << text << ": the dialog must stay for another try";
    }
    ClickButton(dialog, IDCANCEL);
    ExpectCleanExit(setup);
    EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path()));
    for (const std::string &place : places) {
        EXPECT_FALSE(FileExists(place + "px-readme.txt")) << place;
        EXPECT_FALSE(FileExists(place + "Help\\px-help.chm")) << place;
    }
}

// Ended while it writes a new entry, the run leaves nothing under the entry's name: the viewer would load a cut
// plug-in. What it wrote stands under a temporary name of its own.
TEST(InstallerDestinations, AnInterruptedRunLeavesNoCutFileUnderTheEntrysName)
{
    ScratchFolder work;
    ScratchFolder destination;
    const std::vector<FixtureFile> files = {{3, "big.dll", PatternBytes(192u << 20, 41)}};
    std::string path = MakeSetupFile(work, "Interrupted", "1", files);
    ASSERT_FALSE(path.empty());
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination.path()));
    ClickButton(dialog, IDOK);
    ASSERT_TRUE(WaitForFileMatching(destination / "Plugins\\", "~px*.tmp")) << "the copy never began: " << setup.Describe();
    ASSERT_TRUE(setup.Kill());

    EXPECT_FALSE(FileExists(destination / "Plugins\\big.dll"));
    std::vector<std::string> tree = ListTree(destination.path());
    ASSERT_EQ(2u, tree.size());
    EXPECT_EQ("Plugins\\", tree[0]);
    EXPECT_TRUE(IsTemporaryName(tree[1].substr(strlen("Plugins\\")))) << tree[1];
}

// The copy lets the system deliver what other programs send to the windows. Install, Cancel, Browse and the
// close requests, sent to the dialog and to its owner while a run goes on, and posted so that they arrive while the
// verdict is shown, change nothing: one run, one verdict, every file byte for byte.
TEST(InstallerDestinations, ARunIgnoresInstallAndCancelFromAnotherProgram)
{
    ScratchFolder work;
    ScratchFolder destination;
    std::vector<FixtureFile> files = kSmallPackage;
    files.insert(files.begin(), FixtureFile{3, "big.dll", PatternBytes(256u << 20, 51)});
    std::string path = MakeSetupFile(work, "Once", "1", files);
    ASSERT_FALSE(path.empty());
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    std::vector<HWND> owners = setup.Windows("INSTALLER", kMessageCaption);
    ASSERT_EQ(1u, owners.size());
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination.path()));
    ClickButton(dialog, IDOK);
    ASSERT_TRUE(WaitForFileMatching(destination / "Plugins\\", "~px*.tmp")) << "the copy never began: " << setup.Describe();

    struct Request {
        UINT message;
        WPARAM wParam;
    };
    const Request requests[] = {
        {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)},   {WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
        {WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED)}, {WM_CLOSE, 0},
        {WM_SYSCOMMAND, SC_CLOSE},
    };
    for (HWND window : {dialog, owners[0]}) {
        for (const Request &r : requests) {
            SendNotifyMessageA(window, r.message, r.wParam, 0);
            PostMessageA(window, r.message, r.wParam, 0);
        }
    }
    // Returns once the window has taken it, at the copy's next sign of life: all the above have been delivered.
    DWORD_PTR result = 0;
    EXPECT_NE(0, SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, SMTO_NORMAL,
                                     StartTimeout(), &result));
    EXPECT_FALSE(FileExists(destination / "Plugins\\big.dll")) << "the run ended before the requests arrived";

    HWND box = setup.WaitForMessageBox();
    ASSERT_NE(nullptr, box) << setup.Describe();
    EXPECT_EQ(kInstallSuccessMessage, MessageBoxText(box));
    Sleep(300); // the posted requests reach the windows through the verdict box's own loop
    EXPECT_EQ(1u, setup.Windows("#32770", NULL).size()) << setup.Describe();
    EXPECT_TRUE(IsWindow(dialog));
    PressOk(box);
    ExpectCleanExit(setup);

    std::vector<std::string> expected = SmallPackageTree("");
    expected.erase(expected.begin());
    expected.push_back("Plugins\\");
    expected.push_back("Plugins\\big.dll");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListTree(destination.path()));
    for (const FixtureFile &file : files)
        EXPECT_TRUE(HoldsBytes(destination / (CategoryFolder(file.category) + file.name), file.data)) << file.name;
}
