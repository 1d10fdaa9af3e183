// Strict wide-to-ANSI conversion: a path that the code page can only approximate is refused, not bent.
#include "exact_ansi.h"

#include <wchar.h>
#include "../portable/package_format.h"

// The code pages whose converter takes no WC_NO_BEST_FIT_CHARS and no default-character report; for them the
// round trip alone shows whether the text was spelled exactly.
#define CP_GB18030 54936
#define CP_ISO2022_FIRST 50220
#define CP_ISO2022_LAST 50229
#define CP_ISCII_FIRST 57002
#define CP_ISCII_LAST 57011

static int TakesNoBestFitFlag(UINT codePage)
{
    return codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == CP_SYMBOL || codePage == CP_GB18030 ||
           (codePage >= CP_ISO2022_FIRST && codePage <= CP_ISO2022_LAST) ||
           (codePage >= CP_ISCII_FIRST && codePage <= CP_ISCII_LAST);
}

ExactAnsiResult ExactAnsiText(const wchar_t *wide, UINT codePage, char *ansi, size_t ansiSize)
{
    if (ansiSize == 0) return AnsiTooLong;
    ansi[0] = '\0';
    // Every character takes at least one byte, so a longer text has no exact form in a path text.
    size_t wideLength = wcslen(wide);
    if (wideLength >= PATH_TEXT_SIZE || wideLength >= ansiSize) return AnsiTooLong;
    if (codePage == CP_ACP) codePage = GetACP();
    int bufferSize = ansiSize > (size_t)INT_MAX ? INT_MAX : (int)ansiSize;

    // Without WC_NO_BEST_FIT_CHARS a character such as U+FF0E FULLWIDTH FULL STOP silently becomes '.', so a
    // text that names one folder would reach the file system naming another.
    BOOL usedDefault = FALSE;
    int converted = TakesNoBestFitFlag(codePage)
                        ? WideCharToMultiByte(codePage, codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0, wide, -1,
                                              ansi, bufferSize, NULL, NULL)
                        : WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, bufferSize, NULL,
                                              &usedDefault);
    if (converted == 0) {
        DWORD error = GetLastError();
        ansi[0] = '\0';
        return error == ERROR_INSUFFICIENT_BUFFER ? AnsiTooLong : AnsiNotSpelled;
    }
    if (usedDefault) {
        ansi[0] = '\0';
        return AnsiNotSpelled;
    }
    // The way back must give the very same text: this also catches what a converter maps without telling.
    wchar_t back[PATH_TEXT_SIZE];
    int backLength = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, ansi, -1, back, PATH_TEXT_SIZE);
    if (backLength == 0 || wcscmp(back, wide) != 0) {
        ansi[0] = '\0';
        return AnsiNotSpelled;
    }
    return AnsiExact;
}
