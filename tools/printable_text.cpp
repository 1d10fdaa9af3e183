// Text made safe to print: control bytes written \xNN, and a path or argument quoted for a message.
#include "printable_text.h"

#include <stdio.h>

// The first byte that is no control character, and the one control character above it (DEL).
#define FIRST_PRINTABLE_BYTE 0x20
#define DELETE_BYTE 0x7F

std::string PrintableUtf8(const std::string &bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (c < FIRST_PRINTABLE_BYTE || c == DELETE_BYTE) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += (char)c;
        }
    }
    return text;
}

std::string Quoted(const std::string &text)
{
    return "'" + PrintableUtf8(text) + "'";
}
