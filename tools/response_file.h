// Response files: pxpack @MyPlugins.rsp reads its arguments from a file that the author keeps with the package.
#ifndef RESPONSE_FILE_H
#define RESPONSE_FILE_H

#include <string>
#include <vector>

// One argument as the author wrote it (UTF-8), and where: on the command line, or on a line of a response file.
struct AuthoredArgument {
    std::string text;
    std::string folder;  // the response file's folder with its separator ("build/"), which a relative path in it
                         // starts from; "" for the command line and a file in the current folder
    std::string place;   // "build/MyPlugins.rsp:3", for messages; "" for the command line
};

// The arguments (the program's name first) with each one that starts with '@' replaced by the lines of the file it
// names, in their place: one argument a line, the whole line but the spaces and tabs at its ends, quotes and inner
// spaces included; blank lines and lines that start with '#' left out; a UTF-8 byte order mark and CRLF line ends
// taken as well. A response file does not name another. 0 and one line for a message, naming the file and, where it
// is one, the line, when a file cannot be read or is no UTF-8 text.
int ExpandResponseFiles(const std::vector<std::string> &arguments, std::vector<AuthoredArgument> *expanded,
                        std::string *error);

// A path that holds no root (not /x, and on Windows neither \x nor C:x), which starts from a folder.
bool IsRelativePath(const std::string &path);

#endif
