// Whether a package's names are written as its author wrote them on a system of a given code page.
#ifndef CODE_PAGE_FIT_H
#define CODE_PAGE_FIT_H

#include <stdint.h>
#include <stddef.h>
#include "package_format.h"

// 1 when the text of a field of width bytes (up to its zero, if any) has a byte outside ASCII: the one kind of text
// that two ANSI code pages read differently.
int OutsideAscii(const char *field, size_t width);

// The code page the package records when the installer must refuse it on a system whose ANSI code page is
// systemCodePage, else 0. It refuses when the package records another code page and a record that the run would
// write (among the first fileCount, with data) has a name outside ASCII: Windows would read those bytes as other
// letters and the file would get another name. Names of ASCII install alike under every ANSI code page, and a
// package that records none is installed as it always was.
unsigned CodePageRefusal(const PackageHeader *header, const EntryRecord *records, int32_t count,
                         unsigned systemCodePage);

#endif
