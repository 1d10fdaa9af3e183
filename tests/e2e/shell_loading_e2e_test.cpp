// The installer starts without the shell's library, which only its folder picker needs, and loads it for the picker.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <string>
#include <vector>
#include "driver.h"
#include "res/resource.h"

namespace {

// Whether the process has a module of that file name loaded: 1 or 0, and -1 where it cannot be told. Wine lists no
// modules of a 32-bit process to a 64-bit one (error 120); for the shipped 32-bit file its import table, read by the
// PeHeader tests, shows instead that nothing loads shell32 at start.
int HasModule(const SetupProcess &setup, const char *fileName)
{
    BOOL wow64 = FALSE;
    if (!IsWow64Process(setup.handle(), &wow64)) {
        ADD_FAILURE() << "cannot tell the installer's width: error " << GetLastError();
        return -1;
    }
    if (wow64 && sizeof(void *) == 8) return -1;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, setup.id());
    if (snapshot == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot list the installer's modules: error " << GetLastError();
        return -1;
    }
    int found = 0;
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot, &module); more && !found; more = Module32Next(snapshot, &module))
        found = lstrcmpiA(module.szModule, fileName) == 0;
    CloseHandle(snapshot);
    return found;
}

// Opens the picker on the text typed, presses its button and expects the text shown afterwards.
void UsePicker(const SetupProcess &setup, HWND dialog, const std::string &typed, int button, const std::string &shown)
{
    ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, typed));
    ClickButton(dialog, IDC_BROWSE);
    HWND picker = setup.WaitForWindow("#32770", NULL);
    ASSERT_NE(nullptr, picker) << setup.Describe();
    EXPECT_NE(0, HasModule(setup, "shell32.dll"));
    PostMessageA(picker, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(picker, button));
    ASSERT_TRUE(WaitForWindowGone(picker));
    EXPECT_EQ(shown, ControlText(dialog, IDC_DESTINATION));
}

}  // namespace

TEST(InstallerShellLoading, ShellIsLoadedWhenThePickerFirstOpens)
{
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Shell loading", "1", {{1, "a.txt", "alpha"}});
    ASSERT_FALSE(path.empty());
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(path));
    HWND dialog = setup.WaitForDialog();
    ASSERT_NE(nullptr, dialog) << setup.Describe();
    EXPECT_NE(1, HasModule(setup, "shell32.dll")) << "shell32 loaded before the picker was opened";
    // The picker's calls are taken from shell32 as it first opens; on the 32-bit file, a wrong calling convention
    // in their types would break the picker here. Cancelled the first time, a folder is chosen the second, with
    // what the first opening loaded: every call is made.
    {
        SCOPED_TRACE("cancelled");
        UsePicker(setup, dialog, "no such folder", IDCANCEL, "no such folder");
    }
    {
        SCOPED_TRACE("drive root chosen");
        UsePicker(setup, dialog, "C:\\", IDOK, "C:\\");
    }
    ClickButton(dialog, IDCANCEL);
    DWORD code = 12345;
    ASSERT_EQ(1, setup.WaitForExit(&code)) << setup.Describe();
    EXPECT_EQ(0u, code);
}
