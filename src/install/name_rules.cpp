// Entry-name containment rule shared by the install run and the package builder.
#include "name_rules.h"

static int IsSeparator(char c)
{
    return c == '\\' || c == '/';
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
            if (c == '\0') return 1;
            componentLength = 0;
            componentOnlyDotsAndSpaces = 1;
            continue;
        }
        componentLength++;
        if (c != '.' && c != ' ') componentOnlyDotsAndSpaces = 0;
    }
}
