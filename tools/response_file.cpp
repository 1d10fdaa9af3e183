// Response files: the arguments of a build kept in a file, one a line, read in place of @FILE.
#include "response_file.h"

#include <stdio.h>
#include "folder_access.h"
#include "printable_text.h"
#include "unicode_text.h"

// A response file holds a build's options and file arguments; one larger than this is not one (a setup file named
// by mistake, say), and is refused before it is read into memory.
#define MAX_RESPONSE_FILE_SIZE (1 << 20)

static const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
#define UTF8_BYTE_ORDER_MARK_SIZE (sizeof kUtf8ByteOrderMark - 1)
// What a file saved as "Unicode" by Windows' editors starts with: UTF-16's byte order mark, either way round.
static const char kUtf16LittleEndianMark[] = "\xFF\xFE";
static const char kUtf16BigEndianMark[] = "\xFE\xFF";
#define UTF16_BYTE_ORDER_MARK_SIZE (sizeof kUtf16LittleEndianMark - 1)
// Every byte of a character outside ASCII is at least this.
#define FIRST_BYTE_OUTSIDE_ASCII 0x80

bool IsRelativePath(const std::string &path)
{
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') return false;
    return path.empty() || (path[0] != '/' && path[0] != '\\');
#else
    return path.empty() || path[0] != '/';
#endif
}

// The folder part of a path as the author wrote it, with its separator: "build/" of "build/MyPlugins.rsp".
static std::string FolderOf(const std::string &path)
{
#ifdef _WIN32
    size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos && path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
#else
    size_t separator = path.rfind('/');
#endif
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The whole file, at most MAX_RESPONSE_FILE_SIZE bytes; 0 and why not.
static int ReadResponseFile(const std::string &named, std::string *bytes, std::string *reason)
{
    std::string path;
    if (!SystemPathOf(named, &path, reason)) return 0;
    FILE *stream = OpenRegularFile(path, reason);
    if (stream == NULL) return 0;
    bytes->assign(MAX_RESPONSE_FILE_SIZE + 1, '\0');
    size_t length = fread(&(*bytes)[0], 1, bytes->size(), stream);
    int ok = !ferror(stream) && length <= MAX_RESPONSE_FILE_SIZE;
    if (ferror(stream)) *reason = "it cannot be read to its end";
    else if (!ok) *reason = "it is larger than " + std::to_string(MAX_RESPONSE_FILE_SIZE >> 20) + " MiB";
    fclose(stream);
    bytes->resize(ok ? length : 0);
    return ok;
}

// No zero byte, and every byte of a character (CharactersOf gives a byte that starts none as one of its own).
static bool IsUtf8Text(const std::string &line)
{
    if (line.find('\0') != std::string::npos) return false;
    for (const std::string &character : CharactersOf(line))
        if (character.size() == 1 && (unsigned char)character[0] >= FIRST_BYTE_OUTSIDE_ASCII) return false;
    return true;
}

// line without the spaces and tabs at its ends, which no editor shows.
static std::string Trimmed(const std::string &line)
{
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// The arguments of the response file named (after its '@'), appended to expanded; 0 and the message otherwise.
static int ReadArguments(const std::string &named, std::vector<AuthoredArgument> *expanded, std::string *error)
{
    std::string bytes, reason;
    if (named.empty()) {
        *error = "'@' names no response file";
        return 0;
    }
    if (!ReadResponseFile(named, &bytes, &reason)) {
        *error = "cannot read response file " + Quoted(named) + ": " + reason;
        return 0;
    }
    if (bytes.compare(0, UTF16_BYTE_ORDER_MARK_SIZE, kUtf16LittleEndianMark) == 0 ||
        bytes.compare(0, UTF16_BYTE_ORDER_MARK_SIZE, kUtf16BigEndianMark) == 0) {
        *error = "response file " + Quoted(named) + " is UTF-16 text: save it as UTF-8";
        return 0;
    }
    size_t start = bytes.compare(0, UTF8_BYTE_ORDER_MARK_SIZE, kUtf8ByteOrderMark) == 0 ? UTF8_BYTE_ORDER_MARK_SIZE : 0;
    std::string folder = FolderOf(named);
    for (int number = 1; start < bytes.size(); number++) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[line.size() - 1] == '\r') line.resize(line.size() - 1);
        std::string place = PrintableUtf8(named) + ":" + std::to_string(number);
        if (!IsUtf8Text(line)) {
            *error = place + ": the line is not UTF-8 text: save the response file as UTF-8";
            return 0;
        }
        std::string argument = Trimmed(line);
        if (argument.empty() || argument[0] == '#') continue;
        // One level only: a file that names another, or itself, would make where an argument comes from a puzzle.
        if (argument[0] == '@') {
            *error = place + ": a response file names no response file, itself or another (" + Quoted(argument) +
                     "): put its lines here";
            return 0;
        }
        expanded->push_back({argument, folder, place});
    }
    return 1;
}

int ExpandResponseFiles(const std::vector<std::string> &arguments, std::vector<AuthoredArgument> *expanded,
                        std::string *error)
{
    for (size_t i = 0; i < arguments.size(); i++) {
        if (i > 0 && !arguments[i].empty() && arguments[i][0] == '@') {
            if (!ReadArguments(arguments[i].substr(1), expanded, error)) return 0;
        } else {
            expanded->push_back({arguments[i], std::string(), std::string()});
        }
    }
    return 1;
}
