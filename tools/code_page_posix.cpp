// The package's code page for the builder on Linux and other POSIX systems: iconv's conversions, and letter case as
// Unicode has it.
#include "code_page.h"

#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <string.h>
#include <wctype.h>
#include <string>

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

int LoadSystemCodePage(unsigned codePage, CodePageTraits *traits)
{
    SetAsciiTraits(traits, codePage);
    iconv_t decode = OpenConversion(codePage, false);
    iconv_t encode = OpenConversion(codePage, true);
    // Letter case as Unicode has it, as NTFS's table does, whatever the builder's own locale.
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    int ok = decode != (iconv_t)-1 && encode != (iconv_t)-1 && unicode != (locale_t)0;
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
