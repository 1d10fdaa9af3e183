// The record verdict through the real installer: a new folder for a package whose first entries go to the
// destination itself, the first of two entries of one file kept, each wrong entry with the verdict that says whose
// fault it is, destination texts that Windows would change, and names read by whole characters of code page 932.
#include <gtest/gtest.h>
#include <algorithm>
#include "driver.h"
#include "res/resource.h"
#include "src/ui/loader_message.h"
#include "src/portable/package_format.h"
#include "src/ui/installer_dialog.h"

namespace {

// The sample package as scripts/demo.sh packs it, its readme in the destination itself before any subfolder.
std::vector<FixtureFile> SampleLayout()
{
    return {{1, "SampleFilters-readme.txt", "Sample Filters: read me first.\r\n"},
            {2, "SampleFilters.htm", "<html>help</html>"},
            {0, "SampleFilters-Deutsch.lng", PatternBytes(2000, 1)},
            {3, "SampleFilters.ini", "[filters]\r\n"},
            {5, "SoftGlow.8bf", PatternBytes(40000, 2)},
            {5, "PaperGrain.8bf", PatternBytes(30000, 3)},
            {5, "NightTint.8bf", PatternBytes(20000, 4)}};
}

}  // namespace

TEST(InstallerVerdict, TheSamplePackageInstallsWholeIntoANewNestedFolder)
{
    ScratchFolder work, parent;
    const std::vector<FixtureFile> files = SampleLayout();
    std::string path = WriteSetupFile(work, BuildPackageImage(InstallerImage(), "Sample Filters", "1.0", files,
                                                              nullptr, WithChecksums));
    ASSERT_FALSE(path.empty());
    const std::string destination = parent / "Pexolan New\\Plug-ins of 2026\\";
    EXPECT_EQ(kInstallSuccessMessage, InstallInto(path, destination));
    for (const FixtureFile &file : files)
        EXPECT_TRUE(HoldsBytes(destination + CategoryFolder(file.category) + file.name, file.data)) << file.name;
}

// Whose fault a missing file is decides the box: the setup file's (obtain it again) or the destination's (space,
// rights). In every case the files that could be written are, and an old file that a refused entry would have
// replaced keeps its bytes.
TEST(InstallerVerdict, EachFailureSaysWhoseFaultItIs)
{
    struct Case {
        const char *what;
        std::vector<FixtureFile> files;
        int damagedEntry;      // whose bytes are changed in the file, or -1
        const char *oldFile;   // a file in the destination before the run, or NULL
        bool oldFileReadOnly;
        const char *message;
        std::vector<std::pair<std::string, std::string>> held;  // path below the destination, bytes
    };
    const Case cases[] = {
        {"two names of one file", {{3, "Glow.8bf", "first"}, {3, "GLOW.8BF", "second"}}, -1, NULL, false,
         kInstallDamagedMessage, {{"Plugins\\Glow.8bf", "first"}}},
        {"an entry whose bytes changed", {{1, "a.txt", "alpha"}, {2, "b.chm", "bravo"}}, 1, "Help\\b.chm", false,
         kInstallDamagedMessage, {{"a.txt", "alpha"}, {"Help\\b.chm", "old"}}},
        {"a file the destination keeps read-only", {{1, "a.txt", "alpha"}, {2, "b.chm", "bravo"}}, -1, "Help\\b.chm",
         true, kInstallFailureMessage, {{"a.txt", "alpha"}, {"Help\\b.chm", "old"}}},
    };
    for (const Case &c : cases) {
        ScratchFolder work, destination;
        std::string image = BuildPackageImage(InstallerImage(), "Verdicts", "1", c.files, nullptr, WithChecksums);
        if (c.damagedEntry >= 0) image[EntryDataPosition(image, c.damagedEntry)] ^= 0x01;
        if (c.oldFile != NULL) {
            ASSERT_TRUE(CreateDirectoryA((destination / "Help").c_str(), NULL)) << c.what;
            ASSERT_TRUE(WriteWholeFile(destination / c.oldFile, "old")) << c.what;
            if (c.oldFileReadOnly) SetFileAttributesA((destination / c.oldFile).c_str(), FILE_ATTRIBUTE_READONLY);
        }
        EXPECT_EQ(c.message, InstallInto(WriteSetupFile(work, image), destination.path())) << c.what;
        for (const auto &held : c.held) EXPECT_TRUE(HoldsBytes(destination / held.first, held.second)) << c.what;
        if (c.oldFile != NULL) SetFileAttributesA((destination / c.oldFile).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Windows drops the dots and spaces that end a folder's name, "\\?\" opens its raw namespace, and some characters it
// takes in no name: such texts are refused with a message of their own, the dialog stays for another try, and no
// folder is made.
TEST(InstallerVerdict, DestinationTextsThatWindowsWouldChangeAreRefusedAloud)
{
    ScratchFolder work, parent;
    std::string path = MakeSetupFile(work, "Destinations", "1", {{1, "a.txt", "alpha"}});
    ASSERT_FALSE(path.empty());
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, path);
    ASSERT_NE(nullptr, dialog);
    const struct {
        std::string text;
        const char *message;
    } cases[] = {
        {parent / "tdot.", kDestinationBadPartMessage},
        {parent / "tsp ", kDestinationBadPartMessage},
        {parent / "td\\...", kDestinationBadPartMessage},
        {parent / "a. \\b", kDestinationBadPartMessage},
        {"\\\\?\\" + parent.path(), kDestinationDevicePathMessage},
        {"\\\\.\\" + parent.path(), kDestinationDevicePathMessage},
        // No Windows name holds these: the folders before one would be made, and then every file would fail; a colon
        // would name a stream of the folder before it.
        {parent / "a*b", kDestinationForbiddenCharacterMessage},
        {parent / "a:b", kDestinationForbiddenCharacterMessage},
        {parent / "new\\a?b", kDestinationForbiddenCharacterMessage},
        {parent / "a<b>|c", kDestinationForbiddenCharacterMessage},
        {parent / "a\"b", kDestinationForbiddenCharacterMessage},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, c.text)) << c.text;
        EXPECT_EQ(c.message, PressInstall(setup, dialog)) << c.text;
        EXPECT_TRUE(IsWindow(dialog)) << c.text << ": the dialog must stay for another try";
    }
    ClickButton(dialog, IDCANCEL);
    ExpectCleanExit(setup);
    EXPECT_TRUE(ListTree(parent.path()).empty());
}

// Under code page 932 the builder, --check, --extract and the installer read names by whole characters and give one
// answer: 表nul (whose second byte is a backslash) is a name like any other, a lead byte without its trail byte is
// no name, and full-width letters fold as the file system folds them.
TEST(InstallerCodePage, EveryReaderJudgesNamesByWholeCharacters)
{
    ASSERT_EQ(932u, GetACP()) << "ctest runs this case under a Japanese locale (LC_ALL=ja_JP.UTF-8)";
    ScratchFolder work;
    const std::string hyouNul = u8"\u8868nul";  // 表nul
    ASSERT_TRUE(WriteWholeFile(work / "a.txt", "alpha"));
    ASSERT_TRUE(WriteWholeFile(work / "stub.exe", InstallerImage()));
    const std::vector<std::string> build = {"--codepage", "932", "--stub", work / "stub.exe", "--name", "Names",
                                            "--version", "1"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = build;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    EXPECT_EQ(0, RunBuilder(with({"--out", work / "hyou.exe", "root:" + work / "a.txt=" + hyouNul})));
    EXPECT_EQ(0, RunBuilder({"--codepage", "932", "--check", work / "hyou.exe"}));
    EXPECT_EQ(0, RunBuilder({"--codepage", "932", "--extract", work / "hyou.exe", work / "extracted"}));
    EXPECT_TRUE(HoldsBytes(work / ("extracted\\" + hyouNul), "alpha"));
    ScratchFolder destination;
    EXPECT_EQ(kInstallSuccessMessage, InstallInto(work / "hyou.exe", destination.path()));
    EXPECT_TRUE(HoldsBytes(destination / hyouNul, "alpha"));

    // eＡ and eａ are one file: the builder refuses the pair, and --check reports a package that holds it.
    EXPECT_EQ(1, RunBuilder(with({"--out", work / "fold.exe", "root:" + work / "a.txt=e\xEF\xBC\xA1.txt",
                                  "root:" + work / "a.txt=e\xEF\xBD\x81.txt"})));
    EXPECT_FALSE(FileExists(work / "fold.exe"));
    ASSERT_TRUE(WriteWholeFile(work / "folded.exe",
                               BuildPackageImage(InstallerImage(), "Names", "1",
                                                 {{1, "e\x82\x60.txt", "first"}, {1, "e\x82\x81.txt", "second"}},
                                                 nullptr, WithChecksums)));
    EXPECT_EQ(1, RunBuilder({"--codepage", "932", "--check", work / "folded.exe"}));

    // abc and a lone lead byte: --check reports it, the installer writes nothing for it and reports no success.
    ASSERT_TRUE(WriteWholeFile(work / "lone.exe",
                               BuildPackageImage(InstallerImage(), "Names", "1",
                                                 {{1, "ok.txt", "fine"}, {1, "abc\x81", "lone"}}, nullptr,
                                                 WithChecksums)));
    EXPECT_EQ(1, RunBuilder({"--codepage", "932", "--check", work / "lone.exe"}));
    ScratchFolder loneDestination;
    EXPECT_EQ(kInstallDamagedMessage, InstallInto(work / "lone.exe", loneDestination.path()));
    EXPECT_EQ(std::vector<std::string>{"ok.txt"}, ListTree(loneDestination.path()));
}
