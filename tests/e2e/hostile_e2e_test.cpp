// Hostile setup files through the real installer: a cut download and a damaged field for each way the loader refuses
// (the catalogue's in-process tables hold every cut and damage), escaping names in one setup file per group (the
// install run's in-process table judges each name on its own), over-long names, odd counts. Every run must end by
// itself with exit code 0 and leave nothing outside its destination.
#include <gtest/gtest.h>
#include <ctype.h>
#include <stdlib.h>
#include <algorithm>
#include <functional>
#include "driver.h"
#include "hostile_package.h"
#include "res/resource.h"
#include "src/ui/loader_message.h"
#include "src/portable/package_format.h"
#include "src/ui/installer_dialog.h"

namespace {

// Every name a case could make outside its own scratch root carries this, so other tests' files never count.
const char kMarker[] = "pxhostile";

const char *RefusalMessage(Refusal refusal)
{
    switch (refusal) {
    case WrongVersion: return kWrongVersionMessage;
    case Damaged: return kDamagedPackageMessage;
    default: return NULL;
    }
}

// One case's whole temporary tree: the setup file in one subfolder, the destination in another.
struct CaseRoot {
    ScratchFolder root;
    std::string setupFolder = root / "setup\\";
    std::string destination = root / "dest\\";
    CaseRoot()
    {
        CreateDirectoryA(setupFolder.c_str(), NULL);
        CreateDirectoryA(destination.c_str(), NULL);
    }
    // Everything in the tree but the destination's content.
    std::vector<std::string> Outside() const
    {
        std::vector<std::string> all = ListTree(root.path()), outside;
        for (const std::string &entry : all)
            if (entry.compare(0, 5, "dest\\") != 0 || entry == "dest\\") outside.push_back(entry);
        return outside;
    }
};

bool HoldsMarker(const std::string &name)
{
    std::string lower = name;
    for (char &c : lower) c = (char)tolower((unsigned char)c);
    return lower.find(kMarker) != std::string::npos;
}

// Marked names at the top of every place an escaping name could reach from the case's tree: each folder above
// the scratch root, drive C: (also seen as the prefix's drive_c), and the build machine's / and /tmp.
std::vector<std::string> MarkedNamesAround(const CaseRoot &c)
{
    const std::string &root = c.root.path();
    std::vector<std::string> places = {"C:\\", "Z:\\", "Z:\\tmp\\"};
    for (size_t i = 0; i + 1 < root.size(); i++)
        if (root[i] == '\\') places.push_back(root.substr(0, i + 1));
    const char *prefix = getenv("WINEPREFIX");
    if (prefix != NULL && prefix[0] == '/') places.push_back(WindowsPathOf(std::string(prefix) + "/drive_c/"));
    std::vector<std::string> found;
    for (const std::string &place : places) {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((place + "*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (HoldsMarker(entry.cFileName)) found.push_back(place + entry.cFileName);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The first of the program's windows to show: a message box or the dialog; NULL when the process ended first. The
// wait covers the program's start, which is slower emulated (StartTimeout).
HWND WaitForFirstWindow(const SetupProcess &setup)
{
    DWORD start = GetTickCount();
    DWORD timeout = StartTimeout();
    for (;;) {
        for (HWND box : setup.Windows("#32770", kMessageCaption))
            if (IsWindowVisible(box)) return box;
        for (HWND dialog : setup.Windows("INSTALLER", kDialogTitle))
            if (IsWindowVisible(dialog)) return dialog;
        if (!setup.running() || GetTickCount() - start > timeout) return NULL;
        Sleep(20);
    }
}

bool IsDialog(HWND window)
{
    char className[64];
    return GetClassNameA(window, className, sizeof className) != 0 && strcmp(className, "INSTALLER") == 0;
}

void ExpectCleanExit(SetupProcess &setup, const std::string &what)
{
    DWORD code = 12345;
    ASSERT_EQ(1, setup.WaitForExit(&code)) << what << ": setup did not end";
    EXPECT_EQ(0u, code) << what;
}

// Runs a setup file that must end before any dialog, with the message given.
void ExpectRefused(const std::string &what, const std::string &image, Refusal expected)
{
    CaseRoot c;
    std::string path = WriteSetupFileInto(c.setupFolder, image);
    ASSERT_FALSE(path.empty()) << what;
    std::vector<std::string> before = c.Outside();
    SetupProcess setup;
    bool started = setup.Start(path);
    DWORD startError = GetLastError();
    ASSERT_TRUE(started) << what << ": error " << startError;
    HWND first = WaitForFirstWindow(setup);
    ASSERT_NE(nullptr, first) << what << ": ended without a message";
    ASSERT_FALSE(IsDialog(first)) << what << ": the dialog appeared";
    EXPECT_EQ(RefusalMessage(expected), MessageBoxText(first)) << what;
    EXPECT_EQ(kMessageCaption, WindowText(first)) << what;
    EXPECT_TRUE(setup.Windows("INSTALLER", NULL).empty()) << what;
    PressOk(first);
    ExpectCleanExit(setup, what);
    EXPECT_EQ(before, c.Outside()) << what;
    EXPECT_TRUE(ListTree(c.destination).empty()) << what;
}

// A setup file that reaches the dialog, with what one install into it must leave.
struct Prepared {
    std::string image;
    std::string typed;                                         // the destination typed; the case's own when empty
    std::vector<std::string> tree;                              // the destination's listing afterwards
    std::vector<std::pair<std::string, std::string>> contents; // files below the destination and their bytes
};

struct InstallCase {
    const char *what;
    std::function<Prepared(const CaseRoot &)> prepare;
    const char *verdict;
};

// Types the destination, installs, reads the verdict, and checks the destination and everything around it.
void RunInstallCase(const InstallCase &ic)
{
    CaseRoot c;
    Prepared p = ic.prepare(c);
    if (p.typed.empty()) p.typed = c.destination;
    std::string path = WriteSetupFileInto(c.setupFolder, p.image);
    ASSERT_FALSE(path.empty()) << ic.what;
    std::vector<std::string> before = c.Outside();
    std::vector<std::string> markedBefore = MarkedNamesAround(c);

    SetupProcess setup;
    bool started = setup.Start(path);
    DWORD startError = GetLastError();
    ASSERT_TRUE(started) << ic.what << ": error " << startError;
    HWND dialog = WaitForFirstWindow(setup);
    ASSERT_NE(nullptr, dialog) << ic.what << ": no window";
    ASSERT_TRUE(IsDialog(dialog)) << ic.what << ": " << MessageBoxText(dialog);
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, "")) << ic.what;
    TypeText(GetDlgItem(dialog, IDC_DESTINATION), p.typed);
    ASSERT_EQ(p.typed, ControlText(dialog, IDC_DESTINATION)) << ic.what;
    ClickButton(dialog, IDOK);
    HWND box = setup.WaitForMessageBox();
    ASSERT_NE(nullptr, box) << ic.what << ": no verdict";
    EXPECT_EQ(ic.verdict, MessageBoxText(box)) << ic.what;
    PressOk(box);
    EXPECT_TRUE(WaitForWindowGone(dialog)) << ic.what;
    ExpectCleanExit(setup, ic.what);

    EXPECT_EQ(p.tree, ListTree(c.destination)) << ic.what;
    for (const auto &file : p.contents) {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(c.destination + file.first, &bytes) && bytes == file.second)
            << ic.what << ": " << file.first << " holds " << bytes.size() << " bytes";
    }
    EXPECT_EQ(before, c.Outside()) << ic.what;
    EXPECT_EQ(markedBefore, MarkedNamesAround(c)) << ic.what;
}

struct Cut {
    const char *what;
    std::function<size_t(const std::string &)> keep; // bytes kept of the base image
    Refusal expected;
};

}  // namespace

// One file for each way the loader refuses before the dialog, each with its message: cuts that leave a tail of no
// version, one whose tail passes as a trailer with positions the file cannot hold, one whose tail counts no entry,
// one with no package left, the installer alone, a damaged field, and a package of another version.
TEST(HostileSetup, CutAndDamagedFilesEndBeforeTheDialog)
{
    // A cut file's last 18 bytes are whatever came before the cut: the loader sees them as a trailer.
    const Cut cuts[] = {
        {"trailer cut by 1 byte", [](const std::string &i) { return i.size() - 1; }, Damaged},
        {"directory cut after the last name", [](const std::string &i) { return DirectoryEnd(i) - 8; }, Damaged},
        {"last entry cut inside its zero bytes", [](const std::string &i) { return LastEntryStart(i) + 60; }, Damaged},
        {"cut right after the installer", [](const std::string &i) { return (size_t)HeaderOffset(i); }, Damaged},
    };
    std::string base = HostileBaseImage(InstallerImage());
    ASSERT_FALSE(base.empty());
    for (const Cut &cut : cuts) {
        std::string image = base.substr(0, cut.keep(base));
        ASSERT_EQ(cut.expected, TailRefusal(image)) << cut.what << ": the fixture no longer gives this tail";
        ExpectRefused(cut.what, image, cut.expected);
    }

    // The installer without any package: the last 18 bytes of its own image are zero, no mark and a count of 0.
    ASSERT_EQ(std::string(TRAILER_SIZE, '\0'), InstallerImage().substr(InstallerImage().size() - TRAILER_SIZE));
    ExpectRefused("no package at all", InstallerImage(), Damaged);

    std::string otherVersion = base;
    PatchBytes(otherVersion, TrailerFieldOffset(otherVersion, TRAILER_VERSION_AT), "2.0");
    ExpectRefused("a package of another version", otherVersion, WrongVersion);

    std::string damaged = base;
    PatchRecord(damaged, 1, ENTRY_DATA_OFFSET_AT, (int32_t)EntryDataPosition(damaged, 0));
    ExpectRefused("two entries of one stream", damaged, Damaged);
}

namespace {

// Entries with escaping names, in one setup file before a good entry: the run refuses them and goes on.
struct EscapingName {
    int32_t category;
    const char *name;
};

const char kGoodName[] = "good.txt";
const char kGoodBytes[] = "good bytes";

InstallCase EscapingCase(const char *what, const std::vector<EscapingName> &names)
{
    return {what,
            [names](const CaseRoot &) {
                Prepared p;
                std::vector<FixtureFile> files;
                for (const EscapingName &e : names) files.push_back({e.category, e.name, "pxhostile bytes"});
                files.push_back({1, kGoodName, kGoodBytes});
                p.image = BuildPackageImage(InstallerImage(), "Escaping", "1", files);
                p.tree = {kGoodName};
                p.contents = {{kGoodName, kGoodBytes}};
                return p;
            },
            kInstallDamagedMessage};
}

}  // namespace

TEST(HostileSetup, RootedDriveStreamAndDeviceNamesAreNotWritten)
{
    const std::vector<EscapingName> names = {
        {1, "\\pxhostile-rooted"},
        {1, "/pxhostile-slash-rooted"},
        {3, "\\pxhostile-rooted-plugin"},
        {1, "C:\\pxhostile-drive"},
        {1, "C:pxhostile-drive-relative"},
        {1, "Z:\\tmp\\pxhostile-unix-tmp"},
        {1, "\\\\?\\C:\\pxhostile-verbatim"},
        {1, "pxhostile-stream:evil"},
        // Device names open the device in any folder: NUL swallowed the bytes and the run counted them as
        // installed (InstallRun.EscapingNamesAreRefusedAndNothingIsWrittenAnywhere judges each name's own run).
        // The others (COM1, LPT1, ...) would reach the machine's ports, so only NUL is tried here.
        {1, "NUL"},
        {1, "nul.txt"},
        {3, "Nul"},
    };
    RunInstallCase(EscapingCase("rooted, drive, stream and device names", names));
}

TEST(HostileSetup, DotComponentNamesAreNotWritten)
{
    const std::vector<EscapingName> names = {
        {1, "..\\pxhostile-dotdot"},
        {1, "../pxhostile-slash-dotdot"},
        {1, "sub\\..\\..\\pxhostile-sub-dotdot"},
        {1, ".. \\pxhostile-dotdot-space"},
        {1, "...\\pxhostile-three-dots"},
        {1, "a/../../pxhostile-mixed"},
        {1, ".\\..\\pxhostile-dot-dotdot"},
        // From "Plugins\Ecw\" four steps up leave the scratch root; no category folder may be made on the way.
        {4, "..\\..\\..\\..\\pxhostile-deep"},
        {1, "."},
        {1, ".."},
        {3, ".."},
    };
    RunInstallCase(EscapingCase("dot component names", names));
}

TEST(HostileSetup, OverLongNamesAndDestinationsWriteNothingCut)
{
    // Name lengths are worked out from the case's own destination, whose length depends on the process id.
    const InstallCase cases[] = {
        {"path of exactly 259 characters",
         [](const CaseRoot &c) {
             std::string name = std::string(PATH_TEXT_SIZE - 1 - c.destination.size(), 'n');
             Prepared p;
             p.image = BuildPackageImage(InstallerImage(), "Long", "1", {{1, name, "fits"}});
             p.tree = {name};
             p.contents = {{name, "fits"}};
             return p;
         },
         kInstallSuccessMessage},
        {"path of 260 characters",
         [](const CaseRoot &c) {
             std::string name = std::string(PATH_TEXT_SIZE - c.destination.size(), 'n');
             Prepared p;
             p.image = BuildPackageImage(InstallerImage(), "Long", "1", {{1, name, "no room"}, {1, kGoodName, kGoodBytes}});
             p.tree = {kGoodName};
             p.contents = {{kGoodName, kGoodBytes}};
             return p;
         },
         kInstallFailureMessage},
        // The category folder alone would fit; it must not be made for a file that cannot follow.
        {"category folder fits, path does not",
         [](const CaseRoot &c) {
             std::string name = std::string(PATH_TEXT_SIZE - c.destination.size() - strlen("Plugins\\Adobe 8BF\\"), 'n');
             Prepared p;
             p.image = BuildPackageImage(InstallerImage(), "Long", "1", {{5, name, "no room"}, {1, kGoodName, kGoodBytes}});
             p.tree = {kGoodName};
             p.contents = {{kGoodName, kGoodBytes}};
             return p;
         },
         kInstallFailureMessage},
        {"longest name a record holds",
         [](const CaseRoot &) {
             Prepared p;
             p.image = BuildPackageImage(InstallerImage(), "Long", "1",
                                         {{2, std::string(MAX_NAME_LENGTH, 'n'), "no room"}, {1, kGoodName, kGoodBytes}});
             p.tree = {kGoodName};
             p.contents = {{kGoodName, kGoodBytes}};
             return p;
         },
         kInstallDamagedMessage},
        // Typed to the field's limit: with its backslash the destination fills the buffer, so no entry fits,
        // and no shortened folder or file may appear beside it.
        {"destination typed to the 258-character limit",
         [](const CaseRoot &c) {
             Prepared p;
             p.image = BuildPackageImage(InstallerImage(), "Long", "1", {{1, "a.txt", "alpha"}, {3, "b.dll", "beta"}});
             p.typed = c.root.path() + std::string(PATH_TEXT_SIZE - 2 - c.root.path().size(), 'd');
             return p;
         },
         kInstallFailureMessage},
    };
    for (const InstallCase &c : cases) RunInstallCase(c);

    // Header text fields filled to their last byte with no zero byte, holding format directives and bytes
    // above 127: the fields show every byte of their own and nothing of what follows.
    std::string name, version;
    for (size_t i = 0; i < PACKAGE_NAME_SIZE; i++) name += "%s%n\xff\x80"[i % 6];
    for (size_t i = 0; i < PACKAGE_VERSION_SIZE; i++) version += "%x\xe9%p"[i % 5];
    std::string image = BuildPackageImage(InstallerImage(), "", "", {{1, "a.txt", "after the fields"}});
    PatchBytes(image, HeaderOffset(image) + 4, name);
    PatchBytes(image, HeaderOffset(image) + 4 + PACKAGE_NAME_SIZE, version);
    CaseRoot c;
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(WriteSetupFileInto(c.setupFolder, image)));
    HWND dialog = WaitForFirstWindow(setup);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(IsDialog(dialog));
    EXPECT_EQ(name, ControlText(dialog, IDC_PACKAGE_NAME));
    EXPECT_EQ(version, ControlText(dialog, IDC_PACKAGE_VERSION));
    ClickButton(dialog, IDCANCEL);
    ExpectCleanExit(setup, "full header fields");
}

TEST(HostileSetup, OddCountsAndSizesInstallOnlyWhatTheFileHolds)
{
    auto withFileCount = [](int32_t fileCount, std::vector<std::string> tree) {
        return [=](const CaseRoot &) {
            Prepared p;
            p.image = BuildPackageImage(InstallerImage(), "Counts", "1", {{1, "a.txt", "alpha"}, {3, "b.dll", "beta"}});
            PatchLe32(p.image, (size_t)HeaderOffset(p.image), fileCount);
            p.tree = tree;
            return p;
        };
    };
    const InstallCase cases[] = {
        {"fileCount -1", withFileCount(-1, {}), kInstallDamagedMessage},
        {"fileCount most negative", withFileCount(INT32_MIN, {}), kInstallDamagedMessage},
        {"fileCount 0", withFileCount(0, {}), kInstallSuccessMessage},
        {"fileCount below entryCount", withFileCount(1, {"a.txt"}), kInstallSuccessMessage},
        // Never written, so neither the empty file nor its category folder appears.
        {"zero-length entry",
         [](const CaseRoot &) {
             Prepared p;
             p.image = BuildPackageImage(InstallerImage(), "Empty", "1",
                                         {{3, "pxhostile-empty.dll", ""}, {1, kGoodName, kGoodBytes}});
             p.tree = {kGoodName};
             p.contents = {{kGoodName, kGoodBytes}};
             return p;
         },
         kInstallDamagedMessage},
        // An entry that is never installed may point anywhere.
        {"negative dataSize pointing nowhere",
         [](const CaseRoot &) {
             Prepared p;
             p.image = BuildPackageImage(InstallerImage(), "Negative", "1",
                                         {{3, "pxhostile-negative.dll", "lost"}, {1, kGoodName, kGoodBytes}});
             PatchRecord(p.image, 0, ENTRY_DATA_OFFSET_AT, INT32_MAX);
             PatchRecord(p.image, 0, ENTRY_DATA_SIZE_AT, INT32_MIN);
             p.tree = {kGoodName};
             p.contents = {{kGoodName, kGoodBytes}};
             return p;
         },
         kInstallDamagedMessage},
    };
    for (const InstallCase &c : cases) RunInstallCase(c);
}
