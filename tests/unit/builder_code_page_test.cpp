// The builder's code page: names packed for the system's ANSI code page install as the author wrote them. ctest runs
// it under a Western and a Cyrillic locale.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>
#include "fixtures.h"
#include "layout_folder.h"
#include "pxpack_runner.h"
#include "src/ui/globals.h"
#include "src/portable/categories.h"
#include "src/win32/install_run.h"
#include "src/portable/entry_stream.h"
#include "src/portable/package_format.h"

namespace {

// Arguments given as UTF-8, handed over as wide text, as an author's shell hands over names in any script.
RunResult RunPxpackWide(const std::vector<std::string> &arguments, const std::string &folder)
{
    return RunPxpackIn(arguments, folder, CP_UTF8);
}

// The names of a folder as Windows shows them, wide.
std::vector<std::wstring> WideNamesIn(const std::string &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((WideFromUtf8(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

// Names reach Windows as ANSI text of the system's code page, so a package holds them in the code page it is built
// for: what the author wrote installs as written where the system has that code page, and what the code page cannot
// spell is refused at build. Run under a Western (1252) and a Cyrillic (1251) locale; fails under others.
TEST(BuilderCodePage, NamesInstallAsTheAuthorWroteThem)
{
    const UINT codePage = GetACP();
    ASSERT_TRUE(codePage == 1252 || codePage == 1251)
        << "the ANSI code page is " << codePage << ": ctest runs this case under a Western and a Cyrillic locale";
    struct Case {
        std::string category, installName, folder;
        std::wstring shown;
    };
    std::vector<Case> cases;
    // A name typed or stored as a letter and a combining accent (as macOS stores names) installs composed.
    if (codePage == 1252) {
        cases.push_back({"plugins-8bf", "Caf\xC3\xA9 Filtre.8bf", "Plugins\\Adobe 8BF", L"Caf\u00E9 Filtre.8bf"});
        cases.push_back({"help", "\xC3\x9C" "ber.htm", "Help", L"\u00DCber.htm"});
        cases.push_back({"languages", "Cafe\xCC\x81 Noir.lng", "Languages", L"Caf\u00E9 Noir.lng"});
    } else {
        cases.push_back({"languages", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9.lng", "Languages",
                         L"\u0420\u0443\u0441\u0441\u043A\u0438\u0439.lng"});
        cases.push_back({"help", "\xD0\xB8\xCC\x86.htm", "Help", L"\u0439.htm"});
    }
    const std::string packageName = codePage == 1252 ? "Filtres Cafe\xCC\x81" : "\xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD1\x82\xD1\x80\xD1\x8B";
    ScratchFolder work, destination;
    ASSERT_EQ(1, WriteWholeFile(work / "stub.exe", InstallerStub()));
    ASSERT_EQ(1, WriteWholeFile(work / "a.bin", "bytes"));
    std::vector<std::string> arguments = {"--codepage", std::to_string(codePage), "--stub", "stub.exe", "--out", "out.exe",
                                          "--name", packageName, "--version", "1"};
    for (const Case &c : cases) arguments.push_back(c.category + ":a.bin=" + c.installName);
    RunResult run = RunPxpackWide(arguments, work.path());
    ASSERT_EQ(0u, run.exitCode) << run.err;
    // The code page was chosen: no note about it.
    EXPECT_EQ("", run.err);
    std::string built;
    ASSERT_EQ(1, ReadWholeFile(work / "out.exe", &built));
    ASSERT_TRUE(LoadImageAsCatalogue(work, built));
    wchar_t shownName[PACKAGE_NAME_SIZE];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, packageHeader.packageName, -1, shownName, PACKAGE_NAME_SIZE), 0);
    EXPECT_EQ(std::wstring(codePage == 1252 ? L"Filtres Caf\u00E9" : L"\u0424\u0438\u043B\u044C\u0442\u0440\u044B"),
              shownName);
    EXPECT_EQ(1, InstallAllEntries(destination.path().c_str()));
    for (const Case &c : cases) EXPECT_EQ(std::vector<std::wstring>{c.shown}, WideNamesIn(destination / c.folder));
    RunResult check = RunPxpackWide({"--codepage", std::to_string(codePage), "--check", "out.exe"}, work.path());
    EXPECT_EQ(0u, check.exitCode) << check.out;

    // Without --codepage, a note says that names outside ASCII need the default code page; --quiet silences it.
    if (codePage == 1252) {
        std::vector<std::string> unchosen(arguments.begin() + 2, arguments.end());
        run = RunPxpackWide(unchosen, work.path());
        EXPECT_EQ(0u, run.exitCode) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("note: names outside ASCII install as packed only")) << run.err;
        unchosen.insert(unchosen.begin(), "--quiet");
        run = RunPxpackWide(unchosen, work.path());
        EXPECT_EQ(0u, run.exitCode) << run.err;
        EXPECT_EQ("", run.err);
    }

    // What the code page cannot spell is refused with one line naming the character and its place, and nothing is
    // written.
    {
        std::vector<std::string> sparkle = arguments;
        sparkle[7] = "Glow \xE2\x9C\xA8";
        run = RunPxpackWide(sparkle, work.path());
        EXPECT_EQ(1u, run.exitCode) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("cannot pack --name: code page " + std::to_string(codePage) +
                                                  " cannot spell '\xE2\x9C\xA8' (U+2728) at character 6 of 'Glow "
                                                  "\xE2\x9C\xA8'"))
            << run.err;
    }
    const std::string foreign = codePage == 1252 ? "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9.lng"
                                                 : "Caf\xC3\xA9 Filtre.8bf";
    DeleteFileA((work / "out.exe").c_str());
    std::vector<std::string> before = ListTree(work.path());
    arguments.back() = "languages:a.bin=" + foreign;
    run = RunPxpackWide(arguments, work.path());
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_EQ(1u, Lines(run.err).size()) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("code page " + std::to_string(codePage) + " cannot spell")) << run.err;
    EXPECT_EQ(before, ListTree(work.path()));
}
