// Reading the installer's command line into its options, by the rules administrators know from other setup programs.
#include "command_line.h"

#include <string.h>
#include <wchar.h>

static const wchar_t kSilentSwitch[] = L"/S";
static const wchar_t kLogPrefix[] = L"/LOG=";
static const wchar_t kDestinationPrefix[] = L"/D=";

#define PREFIX_LENGTH(prefix) (sizeof prefix / sizeof prefix[0] - 1)

// Room for the longest argument that is used: /LOG= and a log name one character too long to use.
#define ARGUMENT_SIZE (PREFIX_LENGTH(kLogPrefix) + OPTION_TEXT_SIZE + 1)

static int IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

static int BeginsWith(const wchar_t *text, const wchar_t *prefix, size_t prefixLength)
{
    return wcsncmp(text, prefix, prefixLength) == 0;
}

// Copies length characters of text into buffer (size characters) with a zero after them; 0 when they do not fit, and
// buffer then holds empty text.
static int CopyOption(wchar_t *buffer, size_t size, const wchar_t *text, size_t length)
{
    buffer[0] = L'\0';
    if (length >= size) return 0;
    memcpy(buffer, text, length * sizeof *text);
    buffer[length] = L'\0';
    return 1;
}

// Passes over the program's name: up to its closing quote when it opens with one, else up to the first blank.
static const wchar_t *SkipProgramName(const wchar_t *p)
{
    if (*p == L'"') {
        p++;
        while (*p != L'\0' && *p != L'"') p++;
        if (*p == L'"') p++;
        return p;
    }
    while (*p != L'\0' && !IsBlank(*p)) p++;
    return p;
}

// Reads the argument at p into argument (ARGUMENT_SIZE characters), without its quotes; *cut tells that it did not
// fit. Returns where the argument ends.
static const wchar_t *ReadArgument(const wchar_t *p, wchar_t *argument, int *cut)
{
    size_t length = 0;
    int quoted = 0;
    *cut = 0;
    for (; *p != L'\0' && (quoted || !IsBlank(*p)); p++) {
        if (*p == L'"') {
            quoted = !quoted;
            continue;
        }
        if (length + 1 < ARGUMENT_SIZE) argument[length++] = *p;
        else *cut = 1;
    }
    argument[length] = L'\0';
    return p;
}

// The rest of the line after /D=: everything to its end, less the blanks that end it.
static void TakeDestination(const wchar_t *text, InstallerOptions *options)
{
    size_t length = wcslen(text);
    while (length > 0 && IsBlank(text[length - 1])) length--;
    options->destinationGiven = 1;
    options->destinationQuoted = wmemchr(text, L'"', length) != NULL;
    options->destinationCut = !CopyOption(options->destination, OPTION_TEXT_SIZE, text, length);
}

void ParseInstallerCommandLine(const wchar_t *commandLine, InstallerOptions *options)
{
    memset(options, 0, sizeof *options);
    const wchar_t *p = SkipProgramName(commandLine);
    wchar_t argument[ARGUMENT_SIZE];
    for (;;) {
        while (IsBlank(*p)) p++;
        if (*p == L'\0') break;
        // A quote before /D= would be kept in the folder's text, where TakeDestination sees it.
        const wchar_t *unquoted = *p == L'"' ? p + 1 : p;
        if (BeginsWith(unquoted, kDestinationPrefix, PREFIX_LENGTH(kDestinationPrefix))) {
            TakeDestination(unquoted + PREFIX_LENGTH(kDestinationPrefix), options);
            if (unquoted != p) options->destinationQuoted = 1;
            break;
        }
        int cut = 0;
        p = ReadArgument(p, argument, &cut);
        if (!cut && wcscmp(argument, kSilentSwitch) == 0) options->silent = 1;
        if (BeginsWith(argument, kLogPrefix, PREFIX_LENGTH(kLogPrefix))) {
            const wchar_t *name = argument + PREFIX_LENGTH(kLogPrefix);
            options->logGiven = 1;
            options->logCut = cut || !CopyOption(options->logPath, OPTION_TEXT_SIZE, name, wcslen(name));
        }
    }
}
