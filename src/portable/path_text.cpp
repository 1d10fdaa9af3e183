// Separators in path texts of any ANSI code page: found by walking whole characters, never by looking at one byte.
#include "path_text.h"

const LeadByteTable kSingleByteCharacters = {{0}};

// The lowest byte that is no control character.
#define FIRST_PRINTABLE_BYTE 0x20

int IsForbiddenNameCharacter(char c)
{
    if (c == '\0' || c == ' ') return 0; // the set's spaces only part its characters
    return (unsigned char)c < FIRST_PRINTABLE_BYTE || strchr(FORBIDDEN_NAME_CHARACTERS, c) != NULL;
}

size_t FolderPartLength(const char *text, const LeadByteTable *lead)
{
    size_t folderLength = 0;
    for (size_t i = 0; text[i] != '\0'; i += PathCharLength(text + i, lead))
        if (IsPathSeparator(text[i])) folderLength = i + 1;
    return folderLength;
}

// The offset of the text's last character; 0 for an empty text.
static size_t LastCharacter(const char *text, const LeadByteTable *lead)
{
    size_t last = 0;
    for (size_t i = 0; text[i] != '\0'; i += PathCharLength(text + i, lead)) last = i;
    return last;
}

int EndsInBackslash(const char *text, const LeadByteTable *lead)
{
    return text[0] != '\0' && text[LastCharacter(text, lead)] == '\\';
}

int EnsureTrailingBackslash(char *buffer, size_t bufferSize, const LeadByteTable *lead)
{
    if (strnlen(buffer, bufferSize) >= bufferSize) return 0;
    if (buffer[0] == '\0') return AppendPathText(buffer, bufferSize, "\\");
    const char *last = buffer + LastCharacter(buffer, lead);
    if (*last == '\\') return 1;
    // A lead byte without its second byte would take the backslash as its own: no separator could follow.
    if (PathCharLength(last, lead) == 1 && lead->isLead[(unsigned char)*last]) return 0;
    return AppendPathText(buffer, bufferSize, "\\");
}

// The length of the path component that starts at text: up to the next separator or the end.
static size_t ComponentLength(const char *text, const LeadByteTable *lead)
{
    size_t i = 0;
    while (text[i] != '\0' && !IsPathSeparator(text[i])) i += PathCharLength(text + i, lead);
    return i;
}

int IsAbsoluteFolder(const char *text, const LeadByteTable *lead)
{
    char first = text[0];
    if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && text[1] == ':')
        return IsPathSeparator(text[2]);
    if (!IsPathSeparator(first) || !IsPathSeparator(text[1])) return 0;
    // "\\.\" and "\\?\" open the system's device and raw namespaces, not a share.
    const char *server = text + 2;
    size_t serverLength = ComponentLength(server, lead);
    if (serverLength == 0 || (serverLength == 1 && (server[0] == '.' || server[0] == '?'))) return 0;
    if (server[serverLength] == '\0') return 0;
    return ComponentLength(server + serverLength + 1, lead) > 0;
}

PartEnd PartEnding(const char *part, size_t length, const LeadByteTable *lead)
{
    int onlyDotsAndSpaces = 1;
    char last = '\0';
    for (size_t i = 0; i < length; i += PathCharLength(part + i, lead)) {
        int single = PathCharLength(part + i, lead) == 1;
        if (!single || (part[i] != '.' && part[i] != ' ')) onlyDotsAndSpaces = 0;
        last = single ? part[i] : '\0';
    }
    if (length == 0) return PartEndFine;
    if (onlyDotsAndSpaces) return PartEndOnlyDotsAndSpaces;
    return last == '.' || last == ' ' ? PartEndDotOrSpace : PartEndFine;
}

// 1 for "\\?\" and "\\.\" with either separator: paths into the system's namespaces rather than a share.
static int IsDevicePath(const char *text)
{
    return IsPathSeparator(text[0]) && IsPathSeparator(text[1]) && (text[2] == '?' || text[2] == '.') &&
           IsPathSeparator(text[3]);
}

DestinationProblem CheckDestinationText(const char *text, const LeadByteTable *lead)
{
    if (IsDevicePath(text)) return DestinationDevicePath;
    if (!IsAbsoluteFolder(text, lead)) return DestinationNotAbsolute;
    // The parts after the root: the drive's "C:" and a share's server and share name are parts too, and end in
    // neither a dot nor a space once IsAbsoluteFolder has taken them, unless a server or share name does.
    size_t i = IsPathSeparator(text[0]) ? 2 : 3;
    while (text[i] != '\0') {
        size_t start = i;
        while (text[i] != '\0' && !IsPathSeparator(text[i])) {
            size_t length = PathCharLength(text + i, lead);
            if (length == 1 && IsForbiddenNameCharacter(text[i])) return DestinationForbiddenCharacter;
            i += length;
        }
        if (PartEnding(text + start, i - start, lead) != PartEndFine) return DestinationBadPart;
        if (text[i] != '\0') i++;
    }
    return DestinationFine;
}
