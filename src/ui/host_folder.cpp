// Host folder discovery: the folder of the program named by the viewer's registry open command.
#include "host_folder.h"

#include <string.h>
#include "globals.h"
#include "../portable/path_text.h"
#include "../win32/exact_ansi.h"
#include "../win32/code_page_traits.h"

// The proposal's folder part holds at most this many bytes, a longer one cut where no character is split. It counts
// bytes, not characters as a part of an entry name does (MAX_PART_CHARACTERS): it bounds the text proposed, so that
// drive, folder and backslash always fit in one path text, not a name that the file system holds.
#define HOST_FOLDER_PART_BYTES 255

// The split's drive and folder parts: a drive is a letter and a colon; the folder runs to the last
// separator, where a trail byte that happens to equal a separator never counts as one.
static void SplitDriveAndFolder(const char *path, const LeadByteTable *lead, char *drive, char *folderPart)
{
    drive[0] = '\0';
    folderPart[0] = '\0';
    if (path[0] != '\0' && path[1] == ':') {
        drive[0] = path[0];
        drive[1] = ':';
        drive[2] = '\0';
        path += 2;
    }
    size_t length = FolderPartLength(path, lead);
    if (length > HOST_FOLDER_PART_BYTES) {
        // Cut where no character is split: find whether the last byte that fits starts a double-byte character.
        size_t i = 0;
        while (i < HOST_FOLDER_PART_BYTES) i += PathCharLength(path + i, lead);
        length = i > HOST_FOLDER_PART_BYTES ? HOST_FOLDER_PART_BYTES - 1 : HOST_FOLDER_PART_BYTES;
    }
    memcpy(folderPart, path, length);
    folderPart[length] = '\0';
}

// Copies the program path out of an open command into programPath (PATH_TEXT_SIZE bytes).
static void ProgramPathOfCommand(const char *command, FileExistsFunction fileExists, char *programPath)
{
    size_t length = 0;
    if (command[0] == '"') {
        // Up to the closing quote, or the end of a command that lacks it.
        for (const char *p = command + 1; *p != '\0' && *p != '"' && length < PATH_TEXT_SIZE - 1; p++)
            programPath[length++] = *p;
        programPath[length] = '\0';
        return;
    }
    // Unquoted, as the system starts it: a program whose path holds blanks is found only when the command is
    // nothing but that path; otherwise the program's path ends at the first blank.
    if (CopyPathText(programPath, PATH_TEXT_SIZE, command) && fileExists(programPath)) return;
    while (command[length] != '\0' && command[length] != ' ' && length < PATH_TEXT_SIZE - 1) {
        programPath[length] = command[length];
        length++;
    }
    programPath[length] = '\0';
}

void HostFolderFromCommand(const char *command, const LeadByteTable *lead, FileExistsFunction fileExists,
                           char *folder)
{
    folder[0] = '\0';
    char programPath[PATH_TEXT_SIZE];
    ProgramPathOfCommand(command, fileExists, programPath);

    char drive[3];
    char folderPart[HOST_FOLDER_PART_BYTES + 1];
    SplitDriveAndFolder(programPath, lead, drive, folderPart);
    char proposal[PATH_TEXT_SIZE];
    // Two characters of drive, the folder part and then the backslash: always fits.
    proposal[0] = '\0';
    AppendPathText(proposal, sizeof proposal, drive);
    AppendPathText(proposal, sizeof proposal, folderPart);
    EnsureTrailingBackslash(proposal, sizeof proposal, lead);
    // A program named without its folder, or by a path relative to the current drive or folder, names no
    // folder that Install could use: nothing is proposed rather than a text that points elsewhere.
    if (!IsAbsoluteFolder(proposal, lead)) return;
    memcpy(folder, proposal, strlen(proposal) + 1);
}

// 1 when the value, read as text, is spelled exactly in the code page. The ANSI read bends what the code page
// lacks into look-alikes, and a folder other than the registered one would be proposed; the wide read of the
// same value shows it. Data of other types arrives as its raw bytes in both reads and is taken as it is.
static int ValueSpelledExactly(HKEY key, DWORD type, const char *command)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return 1;
    wchar_t wide[PATH_TEXT_SIZE];
    DWORD size = sizeof wide;
    memset(wide, 0, sizeof wide);
    if (RegQueryValueExW(key, L"", NULL, NULL, (BYTE *)wide, &size) != ERROR_SUCCESS || size > sizeof wide) return 0;
    size_t count = size / sizeof *wide;
    if (count == PATH_TEXT_SIZE && wide[count - 1] != L'\0') return 0;
    if (count < PATH_TEXT_SIZE) wide[count] = L'\0';
    char exact[PATH_TEXT_SIZE];
    return ExactAnsiText(wide, CP_ACP, exact, sizeof exact) == AnsiExact && strcmp(exact, command) == 0;
}

static int FileExists(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void FindHostFolder(void)
{
    destinationFolder[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, HOST_COMMAND_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    char command[PATH_TEXT_SIZE];
    DWORD size = sizeof command;
    DWORD type = 0;
    memset(command, 0, sizeof command);
    LONG status = RegQueryValueExA(key, "", NULL, &type, (BYTE *)command, &size);
    // A value that did not fit leaves the buffer unspecified; one that fills it without a zero has no end.
    int usable = status == ERROR_SUCCESS && size <= sizeof command &&
                 !(size == sizeof command && command[size - 1] != '\0');
    if (usable && size < sizeof command) command[size] = '\0';
    usable = usable && ValueSpelledExactly(key, type, command);
    RegCloseKey(key);
    if (!usable) return;
    HostFolderFromCommand(command, &SystemCodePageTraits()->lead, FileExists, destinationFolder);
}
