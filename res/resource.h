// Resource and control identifiers of the installer, shared by the resource script and the front end.
#ifndef RESOURCE_H
#define RESOURCE_H

// Controls that nothing addresses after creation; the template stores this as 65535.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Bitmaps.
#define IDB_LOGO 107

// Icon groups; the class icon is also the first icon of the executable.
#define IDI_APP 1001

// Dialog controls the program reads or writes (IDOK and IDCANCEL come from the platform).
#define IDC_DESTINATION 1000
#define IDC_BROWSE 1009
#define IDC_WELCOME 1013
#define IDC_PACKAGE_NAME 1014
#define IDC_PACKAGE_VERSION 1015

#endif
