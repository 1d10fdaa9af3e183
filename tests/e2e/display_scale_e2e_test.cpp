// The installer at the display scales people set (100 %, 150 %, 200 %): the dialog grows with its font, and the
// logo with the dialog instead of keeping its size in pixels.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "driver.h"
#include "res/resource.h"

namespace {

// Wine's display scale: pixels per logical inch, read by each program as it starts.
const wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
const wchar_t kPixelsPerInch[] = L"LogPixels";

// Sets the prefix's display scale for the programs started from now on, and puts the old one back at the end.
class DisplayScale {
public:
    explicit DisplayScale(DWORD pixelsPerInch)
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, NULL, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, &key_,
                            NULL) != ERROR_SUCCESS) {
            key_ = NULL;
            return;
        }
        DWORD size = sizeof old_, type = 0;
        hadOld_ = RegQueryValueExW(key_, kPixelsPerInch, NULL, &type, (BYTE *)&old_, &size) == ERROR_SUCCESS &&
                  type == REG_DWORD;
        set_ = RegSetValueExW(key_, kPixelsPerInch, 0, REG_DWORD, (const BYTE *)&pixelsPerInch, sizeof pixelsPerInch) ==
               ERROR_SUCCESS;
    }
    ~DisplayScale()
    {
        if (key_ == NULL) return;
        if (hadOld_)
            RegSetValueExW(key_, kPixelsPerInch, 0, REG_DWORD, (const BYTE *)&old_, sizeof old_);
        else
            RegDeleteValueW(key_, kPixelsPerInch);
        RegCloseKey(key_);
    }
    bool set() const { return set_; }

private:
    HKEY key_ = NULL;
    DWORD old_ = 0;
    bool hadOld_ = false;
    bool set_ = false;
};

// The dialog's controls in screen pixels, as they are, whatever scale this test program itself was started with.
struct Control {
    HWND window;
    bool logo;
    RECT bounds;
};

std::vector<Control> ControlsOf(HWND dialog)
{
    std::vector<Control> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        Control control;
        control.window = child;
        char className[16] = "";
        GetClassNameA(child, className, sizeof className);
        control.logo = lstrcmpiA(className, "Static") == 0 &&
                       (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
        GetWindowRect(child, &control.bounds);
        controls.push_back(control);
    }
    return controls;
}

LONG Width(const RECT &r) { return r.right - r.left; }
LONG Height(const RECT &r) { return r.bottom - r.top; }

}  // namespace

TEST(InstallerDisplayScale, LogoGrowsWithTheDialog)
{
    // Unaware of scales, this program would be shown the installer's windows shrunk back to 100 %.
    DPI_AWARENESS_CONTEXT previous = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    ASSERT_NE(nullptr, previous);
    ScratchFolder work;
    std::string path = MakeSetupFile(work, "Display scale", "1", {{1, "a.txt", "alpha"}});
    ASSERT_FALSE(path.empty());

    struct Case {
        DWORD pixelsPerInch;
        SIZE logo;  // the 88 x 31 picture at that scale
    };
    const Case cases[] = {{96, {88, 31}}, {144, {132, 47}}, {192, {176, 62}}};
    double logoShareAt100 = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pixelsPerInch) + " pixels per inch");
        DisplayScale scale(c.pixelsPerInch);
        ASSERT_TRUE(scale.set());
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(path));
        HWND dialog = setup.WaitForDialog();
        ASSERT_NE(nullptr, dialog) << setup.Describe();

        RECT client;
        GetClientRect(dialog, &client);
        MapWindowPoints(dialog, NULL, (POINT *)&client, 2);
        std::vector<Control> controls = ControlsOf(dialog);
        const Control *logo = NULL;
        for (const Control &control : controls)
            if (control.logo) logo = &control;
        ASSERT_NE(nullptr, logo);
        EXPECT_EQ(c.logo.cx, Width(logo->bounds));
        EXPECT_EQ(c.logo.cy, Height(logo->bounds));
        // Drawn at the dialog's scale: the logo takes the same share of the dialog's width at every scale.
        double share = (double)Width(logo->bounds) / Width(client);
        if (c.pixelsPerInch == 96) logoShareAt100 = share;
        EXPECT_NEAR(logoShareAt100, share, logoShareAt100 * 0.1) << "dialog " << Width(client) << " wide";
        // Nothing cut off: the logo lies inside the dialog and over no other control.
        RECT inside;
        EXPECT_TRUE(IntersectRect(&inside, &logo->bounds, &client) && EqualRect(&inside, &logo->bounds));
        for (const Control &control : controls) {
            if (control.window == logo->window) continue;
            RECT overlap;
            EXPECT_FALSE(IntersectRect(&overlap, &logo->bounds, &control.bounds))
                << "the logo covers the control \"" << WindowText(control.window) << "\"";
        }
        ClickButton(dialog, IDCANCEL);
        DWORD code = 12345;
        ASSERT_EQ(1, setup.WaitForExit(&code)) << setup.Describe();
        EXPECT_EQ(0u, code);
    }
    SetThreadDpiAwarenessContext(previous);
}
