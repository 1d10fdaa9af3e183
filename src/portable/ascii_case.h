// Letter case of ASCII letters alone, the same on every system and in every code page.
#ifndef ASCII_CASE_H
#define ASCII_CASE_H

// Names that are ASCII by their making (devices, category folders, window classes, the builder's patterns and
// category names) fold only a-z. A name of the package folds as the file system compares it, every letter of the
// code page: that is NameKey's work, from the code page's own tables.
inline char UpperAsciiChar(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

inline int EqualIgnoringAsciiCase(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (UpperAsciiChar(*a) != UpperAsciiChar(*b)) return 0;
    return *a == *b;
}

#endif
