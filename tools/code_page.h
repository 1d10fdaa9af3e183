// The code page a package is built for: what the name rules need of it and the author's text in it, the same on every
// system (from the builder's tables of Windows' conversions, code_page_tables.h).
#ifndef CODE_PAGE_H
#define CODE_PAGE_H

#include <string>
#include "../src/portable/name_rules.h"

// The code page the installer's names are spelled in unless --codepage names another: Western European Windows.
enum { DEFAULT_CODE_PAGE = 1252 };

// The code pages that --codepage takes (the installer's table of ANSI code pages), as a message names them: "874,
// 932, 936, 949, 950, 1250 to 1258"; and with their languages, as the help names them: "874 Thai, 932 Japanese, ...",
// space within each code page's name (for the help, one that its lines do not break at).
std::string AnsiCodePageNumbers();
std::string AnsiCodePagesWithLanguages(char space = ' ');

// Fills traits for a Windows code page as the installer reads it there; 0 and a one-line reason when a package cannot
// be in it.
int LoadCodePage(unsigned codePage, CodePageTraits *traits, std::string *error);

// The author's text (UTF-8) in codePage, exactly: every character as itself, never a look-alike or a default
// character; 0 when the code page cannot spell it. The same bytes on every system.
int ToCodePage(const std::string &text, unsigned codePage, std::string *bytes);

// The author's text (UTF-8) in codePage as SpellAuthorsText's caller packs it: first brought to Unicode's composed form
// (a name typed or stored as "e" and a combining accent is the one letter "é" that code pages spell), then spelled
// exactly. 0 and, in refusal, which character codePage cannot spell and where ("code page 1252 cannot spell '✨'
// (U+2728) at character 6 of 'Glow ✨'").
int SpellAuthorsText(const std::string &text, unsigned codePage, std::string *bytes, std::string *refusal);

// Text of codePage (a name as the package holds it) as UTF-8; 0 when the bytes are no text of that code page.
int FromCodePage(const std::string &bytes, unsigned codePage, std::string *text);

// The name, as the package holds it in codePage, as a file name of this system: UTF-8 on Linux, the system's ANSI
// code page on Windows, spelled exactly; 0 when it cannot be.
int NativeFileName(const std::string &bytes, unsigned codePage, std::string *name);

#endif
