// Text made safe to print: control bytes written \xNN, and a path or argument quoted for a message.
#ifndef PRINTABLE_TEXT_H
#define PRINTABLE_TEXT_H

#include <string>

// Text with control bytes written \xNN, so that a name cannot move the terminal's cursor or hide what follows it.
std::string PrintableUtf8(const std::string &text);

// text in single quotes, for naming a path or an argument in a message, its control bytes written as PrintableUtf8
// writes them.
std::string Quoted(const std::string &text);

#endif
