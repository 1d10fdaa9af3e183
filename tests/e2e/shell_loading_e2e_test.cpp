// The installer starts without the shell's library, which only its folder picker needs, and loads it for the picker.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <string>
#include <vector>
#include "driver.h"
#include "res/resource.h"

namespace {

// Whether the process has a module of that file name loaded (32-bit ones of a 32-bit process included).
bool HasModule(const SetupProcess &setup, const char *fileName)
{
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    if (!EnumProcessModulesEx(setup.handle(), modules.data(), (DWORD)(modules.size() * sizeof(HMODULE)), &needed,
                              LIST_MODULES_ALL)) {
        ADD_FAILURE() << "cannot list the installer's modules: error " << GetLastError();
        return false;
    }
    modules.resize(needed / sizeof(HMODULE) < modules.size() ? needed / sizeof(HMODULE) : modules.size());
    for (HMODULE module : modules) {
        char name[MAX_PATH];
        if (GetModuleBaseNameA(setup.handle(), module, name, sizeof name) > 0 && lstrcmpiA(name, fileName) == 0)
            return true;
    }
    return false;
}

// Opens the picker from the dialog and cancels it; the destination text must stay as it was.
void OpenAndCancelPicker(const SetupProcess &setup, HWND dialog)
{
    std::string before = ControlText(dialog, IDC_DESTINATION);
    ClickButton(dialog, IDC_BROWSE);
    HWND picker = setup.WaitForWindow("#32770", NULL);
    ASSERT_NE(nullptr, picker) << setup.Describe();
    EXPECT_TRUE(HasModule(setup, "shell32.dll"));
    PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(picker, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(picker));
    EXPECT_EQ(before, ControlText(dialog, IDC_DESTINATION));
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
    EXPECT_FALSE(HasModule(setup, "shell32.dll")) << "shell32 loaded before the picker was opened";
    // The second time the picker uses what the first loaded.
    for (int time = 1; time <= 2; time++) {
        SCOPED_TRACE("picker opened time " + std::to_string(time));
        OpenAndCancelPicker(setup, dialog);
    }
    ClickButton(dialog, IDCANCEL);
    DWORD code = 12345;
    ASSERT_EQ(1, setup.WaitForExit(&code)) << setup.Describe();
    EXPECT_EQ(0u, code);
}
