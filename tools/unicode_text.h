// The author's Unicode text (UTF-8): brought to its composed form, taken apart into characters, and a character
// named in a message with its place.
#ifndef UNICODE_TEXT_H
#define UNICODE_TEXT_H

#include <stddef.h>
#include <string>
#include <vector>

// text in Unicode's composed form (NFC): "Cafe" + U+0301, as macOS file systems and many archives give a name,
// becomes "Caf" + U+00E9, the one character that a code page spells. 0 when text is no valid UTF-8; then composed
// holds text as it is.
int ComposedText(const std::string &text, std::string *composed);

// The characters of UTF-8 text, one string each; a byte that starts no valid character is a character of its own.
std::vector<std::string> CharactersOf(const std::string &text);

// A character and its place for a message, its place counted from 1: "'✨' (U+2728) at character 6", "':' at
// character 2"; a control character is written \xNN, so that it cannot act on the terminal.
std::string CharacterAt(const std::string &character, size_t place);

// The place of the first character of text that is ASCII and sought, 0 when none is.
size_t FirstCharacterOf(const std::string &text, int (*sought)(char));

#endif
