// Path texts in fixed 260-byte buffers: bounded copies, and separators found only where they are whole characters.
#ifndef PATH_TEXT_H
#define PATH_TEXT_H

#include <stddef.h>
#include <string.h>

// Copies text into a buffer of PATH_TEXT_SIZE bytes; 0 (and the buffer untouched) when it would not fit.
inline int CopyPathText(char *buffer, size_t bufferSize, const char *text)
{
    size_t length = strnlen(text, bufferSize);
    if (length >= bufferSize) return 0;
    memcpy(buffer, text, length + 1);
    return 1;
}

// Appends text; 0 (and the buffer untouched) when the result would not fit.
inline int AppendPathText(char *buffer, size_t bufferSize, const char *text)
{
    size_t used = strnlen(buffer, bufferSize);
    size_t length = strnlen(text, bufferSize);
    if (used >= bufferSize || length >= bufferSize - used) return 0;
    memcpy(buffer + used, text, length + 1);
    return 1;
}

// The bytes that lead a two-byte character in the code page a text is in (932, 936, 949 and 950 have them; a
// single-byte code page has none). The byte after a lead byte may equal a backslash ("\x95\x5C" is one character
// in 932), so a separator is only found by walking the text's characters from its start.
struct LeadByteTable {
    unsigned char isLead[256];
};

// The table of a single-byte code page: every byte is a character of its own.
extern const LeadByteTable kSingleByteCharacters;

// No code page's second byte lies below '@', so a lead byte before ':', '.', a space, a control character, a
// slash or the end of the text stands alone, and those keep their meaning.
#define LOWEST_TRAIL_BYTE 0x40

// The number of bytes of the character at text: 2 for a lead byte with a second byte after it, else 1.
inline size_t PathCharLength(const char *text, const LeadByteTable *lead)
{
    return lead->isLead[(unsigned char)text[0]] && (unsigned char)text[1] >= LOWEST_TRAIL_BYTE ? 2 : 1;
}

inline int IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

// How many bytes of text come up to and including its last separator (backslash or slash): the folder part,
// before the file name. 0 when the text holds no separator.
size_t FolderPartLength(const char *text, const LeadByteTable *lead);

// 1 when the text's last character is a backslash; an empty text does not end in one.
int EndsInBackslash(const char *text, const LeadByteTable *lead);

// Appends one backslash unless the text already ends in one (an empty text gets one); 0 when there is no room,
// or when the text ends in a lead byte whose second byte is missing.
int EnsureTrailingBackslash(char *buffer, size_t bufferSize, const LeadByteTable *lead);

// 1 when the text names a folder from a root, whatever the current drive and folder are: a drive letter, a
// colon and a separator ("D:\Apps", "D:/Apps"), or a share on a server ("\\server\share"). An empty text, a
// relative one ("rel"), one rooted on the current drive ("\x") and one relative to a drive's current folder
// ("D:x") would each install somewhere the text does not say.
int IsAbsoluteFolder(const char *text, const LeadByteTable *lead);

// The characters that no Windows file or folder name holds (beside the control characters, 1 to 31), as every
// message that names them shows them: a space between each two. A colon stands only after a drive letter. Entry
// names and destinations are judged by this one set (IsForbiddenNameCharacter).
#define FORBIDDEN_NAME_CHARACTERS "< > : \" | ? *"

// 1 when c, a character of one byte, may not stand in a Windows name: one of FORBIDDEN_NAME_CHARACTERS or a control
// character. The end of the text (0) is neither, nor is a space.
int IsForbiddenNameCharacter(char c);

// How one part of a name ends. Windows drops the dots and spaces that end a part ("tools." is the folder "tools"), and
// a part of only dots and spaces names the folder itself, its parent or nothing: a text with such a part is not the
// name Windows gives what it makes. Entry names and destinations are judged by this one rule.
enum PartEnd {
    PartEndFine = 0,
    PartEndOnlyDotsAndSpaces,
    PartEndDotOrSpace
};

// How the part of length bytes at part (no separator in it) ends; an empty part ends fine, as its callers judge
// emptiness themselves.
PartEnd PartEnding(const char *part, size_t length, const LeadByteTable *lead);

enum DestinationProblem {
    DestinationFine = 0,
    DestinationNotSpelled,     // the system's ANSI code page cannot spell it exactly
    DestinationNotAbsolute,    // not a folder from a root (IsAbsoluteFolder)
    DestinationDevicePath,     // begins with \\?\ or \\.\, the system's raw and device namespaces
    DestinationBadPart,        // a part ends in a dot or a space, or holds only dots and spaces
    DestinationForbiddenCharacter, // a part holds a character that no Windows name holds (IsForbiddenNameCharacter)
    DestinationTooLong         // no room for the folder's backslash in a path text
};

// Why a typed destination cannot be used as it stands, or DestinationFine. Windows drops the dots and spaces that end
// a part ("C:\x\tools." is the folder "C:\x\tools"), and a part of only dots names the folder itself or its parent,
// so such a text would install somewhere it does not say; a forbidden character would fail every file, after the
// folders before it were made, or (a colon) write into a stream of a folder. The length is judged by
// EnsureTrailingBackslash.
DestinationProblem CheckDestinationText(const char *text, const LeadByteTable *lead);

#endif
