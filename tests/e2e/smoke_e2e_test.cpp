// A short end-to-end pass with one installer process per case, for a build that runs emulated: the shipped 32-bit
// installer, which scripts/test-win32.sh runs through qemu-user by pointing PX_E2E_SETUP at it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>
#include <functional>
#include "driver.h"
#include "res/resource.h"
#include "src/ui/loader_message.h"
#include "src/portable/package_format.h"
#include "src/ui/installer_dialog.h"

namespace {

// What a destination holds after files were installed into it: their folders and the files themselves.
std::vector<std::string> InstalledTree(const std::vector<FixtureFile> &files)
{
    std::vector<std::string> tree;
    for (const FixtureFile &file : files) {
        std::string folder = CategoryFolder(file.category);
        for (size_t end = folder.find('\\'); end != std::string::npos; end = folder.find('\\', end + 1))
            tree.push_back(folder.substr(0, end + 1));
        tree.push_back(folder + file.name);
    }
    std::sort(tree.begin(), tree.end());
    tree.erase(std::unique(tree.begin(), tree.end()), tree.end());
    return tree;
}

// A name in the system's ANSI code page as UTF-8, as the fixtures name files.
std::string Utf8FromAnsi(const std::string &ansi)
{
    wchar_t wide[PATH_TEXT_SIZE];
    char utf8[4 * PATH_TEXT_SIZE];
    if (MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, PATH_TEXT_SIZE) == 0 ||
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL) == 0)
        return ansi;
    return utf8;
}

}  // namespace

TEST(InstallerSmoke, PackagesInstallByteForByte)
{
    struct Case {
        const char *what;
        std::string name, version;
        std::vector<FixtureFile> files;
    };
    const Case cases[] = {
        {"worked example", "ADOBE 8BF PLUGINS", "4.42", WorkedExampleFiles()},
        // Codes outside the table, negative ones included, go into the destination itself.
        {"every category code", "All categories", "1.0",
         {{0, "Deutsch.lng", PatternBytes(3000, 1)},
          {1, "Plugins readme.txt", "Read me first.\r\n"},
          {2, "guide.chm", PatternBytes(70000, 2)},
          {3, "filters.dll", PatternBytes(250001, 3)},
          {4, "ecw.dll", PatternBytes(1, 4)},
          {5, "Sharpen.8bf", PatternBytes(65536, 5)},
          {6, "six.dat", PatternBytes(513, 6)},
          {-1, "minus one.dat", PatternBytes(77, 7)}}},
        // Entries of many pieces, their checksums folded a piece at a time (PCLMULQDQ) where the processor can.
        {"large entries", "Large", "1.0",
         {{1, "large.8bf", PatternBytes((3u << 20) + 1, 8)},
          {1, "small.txt", PatternBytes(100, 9)},
          {3, "medium.dll", PatternBytes(700001, 10)}}},
        // Names outside ASCII as pxpack writes them for code page 1252 (its default): one byte per letter.
        {"names built for code page 1252", "Filtres Caf\xE9", "1.0",
         {{5, "Caf\xE9 Filtre.8bf", PatternBytes(4000, 11)}, {2, "\xDC" "ber.htm", PatternBytes(300, 12)}}},
    };
    for (const Case &c : cases) {
        ScratchFolder work;
        ScratchFolder destination;
        // Checksummed, as the builder makes them.
        std::string path =
            WriteSetupFile(work, BuildPackageImage(InstallerImage(), c.name, c.version, c.files, nullptr, WithChecksums));
        ASSERT_FALSE(path.empty()) << c.what;
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(path)) << c.what;
        HWND dialog = setup.WaitForWindow("INSTALLER", kDialogTitle, StartTimeout());
        ASSERT_NE(nullptr, dialog) << c.what << ": no dialog: " << setup.Describe();
        EXPECT_EQ(c.name, ControlText(dialog, IDC_PACKAGE_NAME)) << c.what;
        EXPECT_EQ(c.version, ControlText(dialog, IDC_PACKAGE_VERSION)) << c.what;

        ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination.path())) << c.what;
        ClickButton(dialog, IDOK);
        HWND box = setup.WaitForMessageBox();
        ASSERT_NE(nullptr, box) << c.what << ": no verdict: " << setup.Describe();
        EXPECT_EQ(kInstallSuccessMessage, MessageBoxText(box)) << c.what;
        EXPECT_EQ(kMessageCaption, WindowText(box)) << c.what;
        PressOk(box);
        ExpectCleanExit(setup);

        // The tree is listed as UTF-8: the names that the package holds in the system's code page, as Windows shows them.
        std::vector<FixtureFile> shown = c.files;
        for (FixtureFile &file : shown) file.name = Utf8FromAnsi(file.name);
        EXPECT_EQ(InstalledTree(shown), ListTree(destination.path())) << c.what;
        for (const FixtureFile &file : shown)
            EXPECT_TRUE(HoldsBytes(destination / (CategoryFolder(file.category) + file.name), file.data)) << c.what;
        // Where the system's code page is the one the package was built for, Windows shows the names as written.
        if (GetACP() == 1252 && c.name == "Filtres Caf\xE9") {
            EXPECT_EQ(1, FileExists(destination / "Plugins\\Adobe 8BF\\Caf\xC3\xA9 Filtre.8bf")) << c.what;
        }
    }
}

// A byte changed on the way in a large entry: that entry is not written, the others are, and the verdict says so.
// A changed byte is the setup file's fault, not the disk's: the verdict says to obtain the file again, and the file
// the entry would have replaced keeps its bytes.
TEST(InstallerSmoke, ChangedByteInALargeEntryFailsTheInstall)
{
    ScratchFolder work;
    ScratchFolder destination;
    ASSERT_TRUE(WriteWholeFile(destination / "changed.8bf", "the old plug-in"));
    const std::vector<FixtureFile> files = {{1, "changed.8bf", PatternBytes((2u << 20) + 5, 11)},
                                            {1, "intact.8bf", PatternBytes((2u << 20) + 7, 12)}};
    std::string image = BuildPackageImage(InstallerImage(), "Changed", "1", files, nullptr, WithChecksums);
    ASSERT_FALSE(image.empty());
    image[EntryDataPosition(image, 0) + (3u << 19)] ^= 0x20;
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(WriteSetupFile(work, image)));
    HWND dialog = setup.WaitForWindow("INSTALLER", kDialogTitle, StartTimeout());
    ASSERT_NE(nullptr, dialog) << "no dialog: " << setup.Describe();
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination.path()));
    ClickButton(dialog, IDOK);
    HWND box = setup.WaitForMessageBox();
    ASSERT_NE(nullptr, box) << "no verdict: " << setup.Describe();
    EXPECT_EQ(kInstallDamagedMessage, MessageBoxText(box));
    PressOk(box);
    ExpectCleanExit(setup);
    EXPECT_EQ(InstalledTree(files), ListTree(destination.path()));
    EXPECT_TRUE(HoldsBytes(destination / "changed.8bf", "the old plug-in"));
    EXPECT_TRUE(HoldsBytes(destination / (CategoryFolder(1) + files[1].name), files[1].data));
}

TEST(InstallerSmoke, RefusedPackagesShowTheirMessageAndEnd)
{
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        const char *message;
    };
    const Case cases[] = {
        {"wrong version", [](std::string &i) { PatchBytes(i, TrailerFieldOffset(i, TRAILER_VERSION_AT), "2.0"); }, kWrongVersionMessage},
        {"header outside the file", [](std::string &i) { PatchLe32(i, TrailerFieldOffset(i, TRAILER_HEADER_OFFSET_AT), (int32_t)i.size()); },
         kDamagedPackageMessage},
        // Sixteen records of one stream would write sixteen times what the file holds.
        {"two entries of the same bytes", [](std::string &i) {
             size_t second = DirectoryRecordOffset(i, 1);
             PatchLe32(i, second + ENTRY_DATA_OFFSET_AT, (int32_t)EntryDataPosition(i, 0));
             PatchLe32(i, second + ENTRY_DATA_SIZE_AT, 5); },
         kDamagedPackageMessage},
        // A download cut short ends in bytes of no trailer; the installer alone ends in zeros, a count of no entry.
        {"a download cut short", [](std::string &i) { i.resize(i.size() - 7); }, kDamagedPackageMessage},
        {"the installer without a package", [](std::string &i) { i = InstallerImage(); }, kDamagedPackageMessage},
    };
    for (const Case &c : cases) {
        ScratchFolder work;
        std::string image =
            BuildPackageImage(InstallerImage(), "Refused", "1", {{1, "a.txt", "alpha"}, {1, "b.txt", "bravo"}});
        ASSERT_FALSE(image.empty()) << c.what;
        c.damage(image);
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(WriteSetupFile(work, image))) << c.what;
        HWND box = setup.WaitForWindow("#32770", kMessageCaption, StartTimeout());
        ASSERT_NE(nullptr, box) << c.what << ": no message: " << setup.Describe();
        EXPECT_EQ(c.message, MessageBoxText(box)) << c.what;
        EXPECT_TRUE(setup.Windows("INSTALLER", NULL).empty()) << c.what;
        PressOk(box);
        ExpectCleanExit(setup);
        EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path())) << c.what;
    }
}

TEST(InstallerSmoke, CancelEndsWithoutInstalling)
{
    ScratchFolder work;
    ScratchFolder destination;
    std::string path = MakeSetupFile(work, "Cancelled", "2", {{1, "a.txt", "alpha"}, {3, "b.dll", "beta"}});
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(path));
    HWND dialog = setup.WaitForWindow("INSTALLER", kDialogTitle, StartTimeout());
    ASSERT_NE(nullptr, dialog) << "no dialog: " << setup.Describe();
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination.path()));
    ClickButton(dialog, IDCANCEL);
    ExpectCleanExit(setup);
    EXPECT_TRUE(ListTree(destination.path()).empty());
    EXPECT_EQ(std::vector<std::string>{kSetupFileName}, ListTree(work.path()));
}
