// The dialog's logo drawn at the dialog's scale: the template's picture is stretched once when the dialog opens.
#include "logo_scale.h"

#include "../portable/ascii_case.h"

// The pixels per inch at which the logo and the dialog's font were drawn together: 100 %.
#define LOGO_DESIGN_PIXELS_PER_INCH 96

// The stretched picture, owned here from the dialog's opening to its destruction (the static never deletes a
// picture it was given).
static HBITMAP scaledLogo;

static SIZE ScaledLogoSize(SIZE picture, int pixelsPerInch)
{
    SIZE scaled;
    scaled.cx = MulDiv(picture.cx, pixelsPerInch, LOGO_DESIGN_PIXELS_PER_INCH);
    scaled.cy = MulDiv(picture.cy, pixelsPerInch, LOGO_DESIGN_PIXELS_PER_INCH);
    return scaled;
}

// The template gives the logo no id of its own, so it is the one static that shows a bitmap.
static HWND FindLogo(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[16];
        if (GetClassNameA(child, className, sizeof className) == 0 || !EqualIgnoringAsciiCase(className, "Static")) continue;
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) return child;
    }
    return NULL;
}

// A copy of picture at size, or NULL. Whole multiples keep the hand-drawn pixels crisp; any other scale is
// smoothed, since repeating every other pixel would give the letters stems of uneven width.
static HBITMAP StretchPicture(HDC screen, HBITMAP picture, SIZE from, SIZE to)
{
    HBITMAP result = NULL;
    HDC source = CreateCompatibleDC(screen);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP stretched = CreateCompatibleBitmap(screen, to.cx, to.cy);
    if (source != NULL && target != NULL && stretched != NULL) {
        HGDIOBJ oldSource = SelectObject(source, picture);
        HGDIOBJ oldTarget = SelectObject(target, stretched);
        int whole = to.cx % from.cx == 0 && to.cy % from.cy == 0;
        SetStretchBltMode(target, whole ? COLORONCOLOR : HALFTONE);
        SetBrushOrgEx(target, 0, 0, NULL); // HALFTONE needs it reset after the mode is set
        if (StretchBlt(target, 0, 0, to.cx, to.cy, source, 0, 0, from.cx, from.cy, SRCCOPY)) result = stretched;
        SelectObject(source, oldSource);
        SelectObject(target, oldTarget);
    }
    if (result == NULL && stretched != NULL) DeleteObject(stretched);
    if (target != NULL) DeleteDC(target);
    if (source != NULL) DeleteDC(source);
    return result;
}

void ScaleLogoToDialog(HWND dialog)
{
    HWND logo = FindLogo(dialog);
    HBITMAP picture = logo != NULL ? (HBITMAP)SendMessageA(logo, STM_GETIMAGE, IMAGE_BITMAP, 0) : NULL;
    BITMAP shape;
    if (picture == NULL || GetObjectA(picture, sizeof shape, &shape) != sizeof shape) return;
    HDC screen = GetDC(dialog);
    if (screen == NULL) return;
    SIZE from = {shape.bmWidth, shape.bmHeight};
    SIZE to = ScaledLogoSize(from, GetDeviceCaps(screen, LOGPIXELSY));
    if ((to.cx != from.cx || to.cy != from.cy) && to.cx > 0 && to.cy > 0 && scaledLogo == NULL) {
        scaledLogo = StretchPicture(screen, picture, from, to);
        // The static sizes itself to the new picture; the one it loaded from the template is then unused.
        if (scaledLogo != NULL) {
            LRESULT loaded = SendMessageA(logo, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)scaledLogo);
            DeleteObject((HBITMAP)loaded);
        }
    }
    ReleaseDC(dialog, screen);
}

void ReleaseScaledLogo(void)
{
    if (scaledLogo != NULL) DeleteObject(scaledLogo);
    scaledLogo = NULL;
}
