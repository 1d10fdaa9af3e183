// Entry-name containment rule shared by the install run and the package builder.
#include "name_rules.h"

#include <string.h>

static int IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

static char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Windows opens a device rather than a file in any folder for these names, with or without an extension:
// the bytes would go to the device (a serial port, say) and still count as installed.
static int IsDeviceName(const char *component, int length)
{
    int base = 0;
    while (base < length && component[base] != '.') base++;
    while (base > 0 && component[base - 1] == ' ') base--;
    if (base != 3 && base != 4) return 0;
    char upper[4];
    for (int i = 0; i < base; i++) upper[i] = UpperAscii(component[i]);
    if (base == 3) {
        static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
        for (const char *device : kDevices)
            if (memcmp(upper, device, 3) == 0) return 1;
        return 0;
    }
    return (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0) && upper[3] >= '1' && upper[3] <= '9';
}

int IsContainedName(const char *name)
{
    if (IsSeparator(name[0])) return 0;
    int componentLength = 0;
    int componentOnlyDotsAndSpaces = 1;
    for (const char *p = name;; p++) {
        char c = *p;
        if (c == ':') return 0;
        if (c == '\0' || IsSeparator(c)) {
            if (componentLength > 0 && componentOnlyDotsAndSpaces) return 0;
            if (IsDeviceName(p - componentLength, componentLength)) return 0;
            if (c == '\0') return 1;
            componentLength = 0;
            componentOnlyDotsAndSpaces = 1;
            continue;
        }
        componentLength++;
        if (c != '.' && c != ' ') componentOnlyDotsAndSpaces = 0;
    }
}
