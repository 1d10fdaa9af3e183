// The dialog's logo drawn at the dialog's scale instead of at its size in pixels.
#ifndef LOGO_SCALE_H
#define LOGO_SCALE_H

#include <windows.h>

// Stretches the logo of the dialog (its SS_BITMAP static) by the display's pixels per inch against 96, the scale
// at which the template's fonts and the picture were drawn together; at 96 the picture stays as it is.
void ScaleLogoToDialog(HWND dialog);
// Deletes the stretched picture, if any; for WM_DESTROY.
void ReleaseScaledLogo(void);

#endif
