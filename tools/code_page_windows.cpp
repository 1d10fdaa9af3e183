// The package's code page for the builder on Windows: names as this system's file names, in its ANSI code page.
#include "code_page.h"

#include <windows.h>
#include <string>
#include <vector>
#include "../src/win32/exact_ansi.h"

int NativeFileName(const std::string &bytes, unsigned codePage, std::string *name)
{
    if (codePage == GetACP()) {
        *name = bytes;
        return 1;
    }
    std::string text;
    if (!FromCodePage(bytes, codePage, &text)) return 0;
    if (text.empty()) {
        name->clear();
        return 1;
    }
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), NULL, 0);
    if (length <= 0) return 0;
    std::wstring wide((size_t)length, L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), &wide[0], length) != length ||
        wide.find(L'\0') != std::wstring::npos)
        return 0;
    // Spelled exactly, of any length (ExactAnsiText holds path texts only).
    std::vector<char> spelled(4 * wide.size() + 4);
    if (ExactAnsiText(wide.c_str(), CP_ACP, spelled.data(), spelled.size()) != AnsiExact) return 0;
    *name = spelled.data();
    return 1;
}
