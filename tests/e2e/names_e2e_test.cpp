// The installer where users keep it: folders and file names outside the ANSI code page, and destinations that
// the code page could only spell with look-alikes.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "driver.h"
#include "res/resource.h"
#include "src/ui/host_folder.h"

namespace {

// The box text expected when the typed destination holds characters that the ANSI code page cannot
// spell; after it, the dialog stays open for another try.
const char kNotSpelledText[] =
    "The destination folder name contains characters that cannot be used here.\n\nPlease choose a folder whose "
    "name uses only the characters of the system's language for non-Unicode programs.";

// Category 1 lands at the destination's root and category 3 under Plugins\, which gives the tree
// below; glow.dll is 70000 bytes so that its contents are compared, not just its presence.
const std::vector<FixtureFile> kFiles = {{1, "readme.txt", "Read me.\r\n"}, {3, "glow.dll", PatternBytes(70000, 3)}};

std::vector<std::string> InstalledTree()
{
    // In the form ListTree reports: sorted, with folders ending in a backslash.
    return {"Plugins\\", "Plugins\\glow.dll", "readme.txt"};
}

// Starts path, installs into destination and expects the success box and a clean exit.
void InstallAndExpectSuccess(const std::string &path, const std::string &destination)
{
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(path)) << path;
    HWND dialog = setup.WaitForDialog();
    ASSERT_NE(nullptr, dialog) << "no dialog: " << setup.Describe();
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination));
    ClickButton(dialog, IDOK);
    HWND box = setup.WaitForMessageBox();
    ASSERT_NE(nullptr, box) << setup.Describe();
    EXPECT_EQ(kSuccessText, MessageBoxText(box));
    PressOk(box);
    // A nonzero start value, so the check for 0 below passes only if WaitForExit wrote the
    // process's exit code.
    DWORD code = 12345;
    ASSERT_EQ(1, setup.WaitForExit(&code));
    EXPECT_EQ(0u, code);
}

}  // namespace

TEST(InstallerNames, SetupFileInAFolderOutsideTheCodePageInstalls)
{
    // Each folder name below holds characters that code page 1252 lacks, so none of them has an
    // exact ANSI spelling.
    ASSERT_EQ(1252u, GetACP()) << "the cases are written for the Western code page";
    const char *folders[] = {u8"\u0412\u043B\u0430\u0434\u0438\u043C\u0438\u0440", u8"\u4E0B\u8F7D",
                             u8"\u0141\u00F3d\u017A \u0105\u0119"};
    for (const char *name : folders) {
        ScratchFolder work;
        ScratchFolder destination;
        std::string folder = work / name + "\\";
        // The wide call is needed, since an ANSI path could not name this folder.
        ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(folder).c_str(), NULL)) << name;
        // The setup file itself sits inside the folder, so the installer has to open its own path
        // through a name outside the code page.
        std::string path = WriteSetupFileInto(folder, BuildPackageImage(InstallerImage(), "Names", "1", kFiles));
        ASSERT_FALSE(path.empty()) << name;
        InstallAndExpectSuccess(path, destination.path());
        EXPECT_EQ(InstalledTree(), ListTree(destination.path())) << name;
        // The larger file is compared byte for byte, not just found in the tree.
        EXPECT_TRUE(HoldsBytes(destination / "Plugins\\glow.dll", kFiles[1].data)) << name;
    }
}

TEST(InstallerNames, SetupFileNamedLikeANeighbourReadsItsOwnPackage)
{
    // "setupa.exe" is what the ANSI form of "setup\u0101.exe" reads in code page 1252.
    ScratchFolder work;
    ScratchFolder destination;
    // The neighbour carries a different package name and file, so reading it instead of the own
    // file would show as "Neighbour" in the dialog or other.txt in the tree.
    ASSERT_FALSE(WriteSetupFileAs(work.path(), "setupa.exe",
                                  BuildPackageImage(InstallerImage(), "Neighbour", "9", {{1, "other.txt", "other"}}))
                     .empty());
    std::string path =
        WriteSetupFileAs(work.path(), u8"setup\u0101.exe", BuildPackageImage(InstallerImage(), "Own", "1", kFiles));
    ASSERT_FALSE(path.empty());
    {
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(path));
        HWND dialog = setup.WaitForDialog();
        ASSERT_NE(nullptr, dialog) << setup.Describe();
        EXPECT_EQ("Own", ControlText(dialog, IDC_PACKAGE_NAME));
        ClickButton(dialog, IDCANCEL);
        DWORD code = 12345;
        ASSERT_EQ(1, setup.WaitForExit(&code));
    }
    InstallAndExpectSuccess(path, destination.path());
    // Only the own package's files appear, never other.txt.
    EXPECT_EQ(InstalledTree(), ListTree(destination.path()));
}

TEST(InstallerNames, DestinationsTheCodePageCannotSpellAreRefusedAloud)
{
    ASSERT_EQ(1252u, GetACP()) << "the cases are written for the Western code page";
    ScratchFolder work;
    std::string path = WriteSetupFileInto(work.path(), BuildPackageImage(InstallerImage(), "Names", "1", kFiles));
    ASSERT_FALSE(path.empty());
    // The named folder and its look-alike both exist, so a bent text would have somewhere to go.
    std::string deep = work / "a\\b\\";
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(work / "a").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(deep).c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(deep + u8"Pexol\u0101n").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(deep + "Pexolan").c_str(), NULL));
    // The tree before any attempt; every refusal must leave it unchanged, not even making category
    // folders.
    const std::vector<std::string> before = ListTree(work.path());
    const std::string typed[] = {
        deep + u8"Pexol\u0101n\\",
        // Read as "..\\..\\esc\\", this would be a folder two above the one named.
        deep + u8"Pexol\u0101n\\\uFF0E\uFF0E\\\uFF0E\uFF0E\\esc\\",
        deep + "Pexolan\\\xEF\xBC\x8E\xEF\xBC\x8E\\esc\\",
    };
    for (const std::string &text : typed) {
        // Each text gets a fresh installer process, since the dialog is cancelled after every
        // refusal.
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(path));
        HWND dialog = setup.WaitForDialog();
        ASSERT_NE(nullptr, dialog) << setup.Describe();
        ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, text));
        ClickButton(dialog, IDOK);
        HWND box = setup.WaitForMessageBox();
        ASSERT_NE(nullptr, box) << text;
        EXPECT_EQ(kNotSpelledText, MessageBoxText(box)) << text;
        PressOk(box);
        // The box must be gone before the dialog is checked, so that IsWindow sees the state after
        // the refusal.
        ASSERT_TRUE(WaitForWindowGone(box));
        // The dialog stays for another try.
        EXPECT_TRUE(IsWindow(dialog)) << text;
        ClickButton(dialog, IDCANCEL);
        DWORD code = 12345;
        ASSERT_EQ(1, setup.WaitForExit(&code));
        EXPECT_EQ(0u, code);
        EXPECT_EQ(before, ListTree(work.path())) << text;
    }
}
