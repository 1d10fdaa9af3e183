// The package's code page for the builder: the Win32 conversions on Windows, iconv elsewhere.
#include "code_page.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include "../src/ui/code_page_traits.h"

int LoadCodePage(unsigned codePage, CodePageTraits *traits, std::string *error)
{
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

int LoadCodePage(unsigned codePage, CodePageTraits *traits, std::string *error)
{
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
        if (made != 4) continue;
        WriteUtf32(wide, (unsigned)towupper_l((wint_t)ReadUtf32(wide), unicode));
        char upper[8];
        if (Convert(encode, wide, 4, upper, sizeof upper) == 1) traits->upper[b] = (unsigned char)upper[0];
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
