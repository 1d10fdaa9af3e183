// The package's code page for the builder: the Win32 conversions on Windows, iconv elsewhere.
#include "code_page.h"

#include <string.h>
#include <vector>
#include "pxpack_common.h"
#include "unicode_text.h"

// The installer hands every name to Windows as text of the system's ANSI code page, the code page of its language for
// non-Unicode programs: one of these. "" for one of them, else why a package cannot be in codePage.
static std::string NotAnAnsiCodePage(unsigned codePage)
{
    static const unsigned kAnsi[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
    for (unsigned ansi : kAnsi)
        if (codePage == ansi) return std::string();
    std::string what = "is not an ANSI code page";
    if (codePage == 65001) what = "is UTF-8, which is not an ANSI code page";
    else if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001)
        what = "is a UTF-16 or UTF-32 encoding, not an ANSI code page";
    else if (codePage == 437 || codePage == 850 || codePage == 852 || codePage == 866 || (codePage >= 737 && codePage <= 869))
        what = "is an OEM code page (the console's), not an ANSI code page";
    return "code page " + std::to_string(codePage) + " " + what +
           ": the installer hands names to Windows as text of the system's code page for non-Unicode programs, and "
           "that is always one of 874, 932, 936, 949, 950, 1250 to 1258 (see pxpack --help)";
}

#ifdef _WIN32
#include <windows.h>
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

int LoadCodePage(unsigned codePage, CodePageTraits *traits, std::string *error)
{
    *error = NotAnAnsiCodePage(codePage);
    if (!error->empty()) return 0;
    CPINFO info;
    if (codePage == CP_ACP || !GetCPInfo(codePage, &info) || !FillCodePageTraits(codePage, traits)) {
        *error = "code page " + std::to_string(codePage) + " is not known to this system";
        return 0;
    }
    return 1;
}

#else
#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

// glibc knows the Windows code pages as CPnnnn, a few only under another name.
static iconv_t OpenConversion(unsigned codePage, bool toCodePage)
{
    std::string names[] = {"CP" + std::to_string(codePage), "WINDOWS-" + std::to_string(codePage)};
    for (const std::string &name : names) {
        iconv_t conversion = toCodePage ? iconv_open(name.c_str(), "UTF-32LE") : iconv_open("UTF-32LE", name.c_str());
        if (conversion != (iconv_t)-1) return conversion;
    }
    return (iconv_t)-1;
}

// Converts size bytes of in; the bytes made, or -1 when the input is incomplete (a lead byte alone), -2 when it
// is not valid.
static long Convert(iconv_t conversion, const char *in, size_t size, char *out, size_t outSize)
{
    iconv(conversion, NULL, NULL, NULL, NULL);
    char *from = (char *)in;
    char *to = out;
    size_t left = size;
    size_t room = outSize;
    if (iconv(conversion, &from, &left, &to, &room) == (size_t)-1) return errno == EINVAL ? -1 : -2;
    if (iconv(conversion, NULL, NULL, &to, &room) == (size_t)-1) return -2;
    return (long)(outSize - room);
}

static unsigned ReadUtf32(const char *bytes)
{
    const unsigned char *b = (const unsigned char *)bytes;
    return b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
}

static void WriteUtf32(char *bytes, unsigned value)
{
    for (int i = 0; i < 4; i++) bytes[i] = (char)(value >> (8 * i));
}

// Converts all of in with a conversion opened from one code to another; 0 on any byte it cannot convert. iconv
// converts only what the target spells, and never approximates unless asked to (//TRANSLIT).
static int ConvertAll(const char *to, const char *from, const std::string &in, std::string *out)
{
    iconv_t conversion = iconv_open(to, from);
    if (conversion == (iconv_t)-1) return 0;
    std::string result(4 * in.size() + 8, '\0');
    char *source = (char *)in.data();
    size_t left = in.size();
    char *target = &result[0];
    size_t room = result.size();
    int ok = iconv(conversion, &source, &left, &target, &room) != (size_t)-1 &&
             iconv(conversion, NULL, NULL, &target, &room) != (size_t)-1 && left == 0;
    iconv_close(conversion);
    if (ok) *out = result.substr(0, result.size() - room);
    return ok;
}

static std::string CodePageName(unsigned codePage)
{
    iconv_t probe = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
    if (probe != (iconv_t)-1) {
        iconv_close(probe);
        return "CP" + std::to_string(codePage);
    }
    return "WINDOWS-" + std::to_string(codePage);
}

int ToCodePage(const std::string &text, unsigned codePage, std::string *bytes)
{
    // The way back must give the very text: a converter that maps two characters to one byte is caught here.
    std::string back;
    return text.find('\0') == std::string::npos && ConvertAll(CodePageName(codePage).c_str(), "UTF-8", text, bytes) &&
           ConvertAll("UTF-8", CodePageName(codePage).c_str(), *bytes, &back) && back == text;
}

int FromCodePage(const std::string &bytes, unsigned codePage, std::string *text)
{
    return ConvertAll("UTF-8", CodePageName(codePage).c_str(), bytes, text);
}

int NativeFileName(const std::string &bytes, unsigned codePage, std::string *name)
{
    return FromCodePage(bytes, codePage, name);
}

// A character's upper case as the UTF-16 unit that the file system compares; 0 (no character) for one outside the
// units, which no ANSI code page spells.
static uint16_t UpperUnit(unsigned character, locale_t unicode)
{
    unsigned upper = (unsigned)towupper_l((wint_t)character, unicode);
    return upper <= 0xFFFF ? (uint16_t)upper : 0;
}

int LoadCodePage(unsigned codePage, CodePageTraits *traits, std::string *error)
{
    *error = NotAnAnsiCodePage(codePage);
    if (!error->empty()) return 0;
    SetAsciiTraits(traits, codePage);
    iconv_t decode = OpenConversion(codePage, false);
    iconv_t encode = OpenConversion(codePage, true);
    // Letter case as Unicode has it, as NTFS's table does, whatever the builder's own locale.
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    int ok = decode != (iconv_t)-1 && encode != (iconv_t)-1 && unicode != (locale_t)0;
    if (!ok) *error = "code page " + std::to_string(codePage) + " is not known to this system";
    for (int b = 0x80; ok && b < 256; b++) {
        char in = (char)b;
        char wide[8];
        long made = Convert(decode, &in, 1, wide, sizeof wide);
        if (made == -1) traits->lead.isLead[b] = 1;
        // A byte that spells no character keeps its own value, as SetAsciiTraits left it.
        uint16_t upper = made == 4 ? UpperUnit(ReadUtf32(wide), unicode) : 0;
        if (upper != 0) traits->singleUpper[b] = upper;
    }
    for (int lead = FIRST_LEAD_BYTE; ok && lead < 256; lead++) {
        if (!traits->lead.isLead[lead]) continue;
        for (int trail = LOWEST_TRAIL_BYTE; trail < 256; trail++) {
            char pair[2] = {(char)lead, (char)trail};
            char wide[16];
            if (Convert(decode, pair, 2, wide, sizeof wide) == 4)
                traits->doubleUpper[lead - FIRST_LEAD_BYTE][trail - LOWEST_TRAIL_BYTE] =
                    UpperUnit(ReadUtf32(wide), unicode);
        }
    }
    static const unsigned kSuperscripts[SUPERSCRIPT_DIGIT_COUNT] = {0x00B9, 0x00B2, 0x00B3};
    for (int i = 0; ok && i < SUPERSCRIPT_DIGIT_COUNT; i++) {
        char wide[4];
        WriteUtf32(wide, kSuperscripts[i]);
        char spelled[8];
        long made = Convert(encode, wide, 4, spelled, sizeof spelled);
        if (made > 0 && made < SUPERSCRIPT_SPELLING_SIZE) memcpy(traits->superscriptDigit[i], spelled, (size_t)made);
    }
    if (decode != (iconv_t)-1) iconv_close(decode);
    if (encode != (iconv_t)-1) iconv_close(encode);
    if (unicode != (locale_t)0) freelocale(unicode);
    return ok;
}

#endif

int SpellAuthorsText(const std::string &text, unsigned codePage, std::string *bytes, std::string *refusal)
{
    std::string composed;
    ComposedText(text, &composed);
    if (ToCodePage(composed, codePage, bytes)) return 1;
    std::vector<std::string> characters = CharactersOf(composed);
    std::string spelled;
    std::string which = "it";
    for (size_t i = 0; i < characters.size(); i++) {
        if (ToCodePage(characters[i], codePage, &spelled)) continue;
        which = CharacterAt(characters[i], i + 1);
        break;
    }
    *refusal = "code page " + std::to_string(codePage) + " cannot spell " + which + " of " + Quoted(composed) +
               " (--codepage names the code page of the systems the package is for)";
    return 0;
}
