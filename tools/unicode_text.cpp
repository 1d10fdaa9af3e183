// The author's Unicode text: its composed form (Windows' NormalizeString, elsewhere libunistring's u8_normalize), its
// characters and how a message names one.
#include "unicode_text.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <uninorm.h>
#endif

#ifdef _WIN32
static int WideOf(const std::string &text, std::wstring *wide)
{
    if (text.empty()) return 1;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), NULL, 0);
    if (length <= 0) return 0;
    wide->assign((size_t)length, L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), &(*wide)[0], length) ==
           length;
}

static int Utf8Of(const std::wstring &wide, std::string *text)
{
    text->clear();
    if (wide.empty()) return 1;
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
    if (length <= 0) return 0;
    text->assign((size_t)length, '\0');
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &(*text)[0], length, NULL, NULL) == length;
}

int ComposedText(const std::string &text, std::string *composed)
{
    *composed = text;
    std::wstring wide;
    if (!WideOf(text, &wide)) return 0;
    if (wide.empty()) return 1;
    // The size it asks for is an estimate; a second call with the size it then reports settles it.
    int room = NormalizeString(NormalizationC, wide.data(), (int)wide.size(), NULL, 0);
    for (int attempt = 0; room > 0 && attempt < 4; attempt++) {
        std::wstring out((size_t)room, L'\0');
        int length = NormalizeString(NormalizationC, wide.data(), (int)wide.size(), &out[0], room);
        if (length > 0) {
            out.resize((size_t)length);
            std::string result;
            if (!Utf8Of(out, &result)) return 0;
            *composed = result;
            return 1;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
        room = -length;
    }
    return 0;
}
#else
int ComposedText(const std::string &text, std::string *composed)
{
    *composed = text;
    if (text.empty()) return 1;
    size_t length = 0;
    uint8_t *result = u8_normalize(UNINORM_NFC, (const uint8_t *)text.data(), text.size(), NULL, &length);
    if (result == NULL) return 0;
    composed->assign((const char *)result, length);
    free(result);
    return 1;
}
#endif

// The length of the UTF-8 sequence that starts with byte c, 1 for a byte that starts none.
static size_t SequenceLength(unsigned char c)
{
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2) return 2;
    return 1;
}

std::vector<std::string> CharactersOf(const std::string &text)
{
    std::vector<std::string> characters;
    for (size_t i = 0; i < text.size();) {
        size_t length = SequenceLength((unsigned char)text[i]);
        size_t valid = 1;
        while (valid < length && i + valid < text.size() && ((unsigned char)text[i + valid] & 0xC0) == 0x80) valid++;
        if (valid != length) length = 1;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

static unsigned long CodePointOf(const std::string &character)
{
    const unsigned char *b = (const unsigned char *)character.data();
    // Over a sequence's length, not a result: a character of one byte (or a byte of a broken sequence, which
    // CharactersOf keeps alone) is its own code, and the default takes it.
    switch (character.size()) {
    case 2: return (unsigned long)(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    case 3: return (unsigned long)(b[0] & 0x0F) << 12 | (unsigned long)(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    case 4:
        return (unsigned long)(b[0] & 0x07) << 18 | (unsigned long)(b[1] & 0x3F) << 12 |
               (unsigned long)(b[2] & 0x3F) << 6 | (b[3] & 0x3F);
    default: return character.empty() ? 0 : b[0];
    }
}

std::string CharacterAt(const std::string &character, size_t place)
{
    unsigned long code = CodePointOf(character);
    bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
    bool byteAlone = character.size() == 1 && code >= 0x80;
    char buffer[64];
    if (byteAlone) {
        // Not a character of UTF-8: the byte itself is all there is to name.
        snprintf(buffer, sizeof buffer, "'\\x%02lX' at character %zu", code, place);
        return buffer;
    }
    std::string shown = character;
    if (control) {
        char escaped[16];
        snprintf(escaped, sizeof escaped, "\\x%02lX", code);
        shown = code < 0x100 ? escaped : character;
    }
    // A printable ASCII character speaks for itself.
    if (code >= 0x20 && code < 0x7F) snprintf(buffer, sizeof buffer, " at character %zu", place);
    else snprintf(buffer, sizeof buffer, " (U+%04lX) at character %zu", code, place);
    return "'" + shown + "'" + buffer;
}

size_t FirstCharacterOf(const std::string &text, int (*sought)(char))
{
    std::vector<std::string> characters = CharactersOf(text);
    for (size_t i = 0; i < characters.size(); i++)
        if (characters[i].size() == 1 && CodePointOf(characters[i]) < 0x80 && sought(characters[i][0])) return i + 1;
    return 0;
}
