// Rules for entry names: a name may only name a file below its category folder. Portable, no Win32.
#ifndef NAME_RULES_H
#define NAME_RULES_H

// 1 when the name stays below the folder it is joined to: not rooted, no drive or stream colon,
// no component made only of dots and spaces (which Windows resolves to the parent or the folder itself),
// and no component that Windows takes for a device (NUL, CON, COM1, LPT1, nul.txt, ...).
int IsContainedName(const char *name);

#endif
