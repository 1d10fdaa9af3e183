// The package's code page for the builder on Windows: the system's own conversions, as the installer uses them.
#include "code_page.h"

#include <string.h>
#include <windows.h>
#include <string>
#include <vector>
#include "../src/win32/code_page_traits.h"
#include "../src/win32/exact_ansi.h"

// The text as wide characters; 0 when the bytes are no text of codePage.
static int WideText(const std::string &bytes, unsigned codePage, std::wstring *wide)
{
    if (bytes.empty()) {
        wide->clear();
        return 1;
    }
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), NULL, 0);
    if (length <= 0) return 0;
    wide->assign((size_t)length, L'\0');
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), &(*wide)[0], length) ==
           length;
}

// Wide text in codePage exactly, of any length (ExactAnsiText holds path texts only).
static int SpellExactly(const std::wstring &wide, unsigned codePage, std::string *bytes)
{
    std::vector<char> spelled(4 * wide.size() + 4);
    if (ExactAnsiText(wide.c_str(), codePage, spelled.data(), spelled.size()) != AnsiExact) return 0;
    *bytes = spelled.data();
    return 1;
}

int ToCodePage(const std::string &text, unsigned codePage, std::string *bytes)
{
    std::wstring wide;
    return WideText(text, CP_UTF8, &wide) && wide.find(L'\0') == std::wstring::npos &&
           SpellExactly(wide, codePage, bytes);
}

int FromCodePage(const std::string &bytes, unsigned codePage, std::string *text)
{
    std::wstring wide;
    if (!WideText(bytes, codePage, &wide)) return 0;
    if (wide.empty()) {
        text->clear();
        return 1;
    }
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
    if (length <= 0) return 0;
    text->assign((size_t)length, '\0');
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &(*text)[0], length, NULL, NULL) == length;
}

int NativeFileName(const std::string &bytes, unsigned codePage, std::string *name)
{
    if (codePage == GetACP()) {
        *name = bytes;
        return 1;
    }
    std::wstring wide;
    return WideText(bytes, codePage, &wide) && SpellExactly(wide, CP_ACP, name);
}

int LoadSystemCodePage(unsigned codePage, CodePageTraits *traits)
{
    CPINFO info;
    return codePage != CP_ACP && GetCPInfo(codePage, &info) && FillCodePageTraits(codePage, traits);
}
