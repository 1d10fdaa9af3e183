// Proposing the host viewer's folder as the destination, from its shell open command in the registry.
#ifndef HOST_FOLDER_H
#define HOST_FOLDER_H

#include <windows.h>
#include "../portable/path_text.h"

#define HOST_COMMAND_KEY "SOFTWARE\\Classes\\Pexolan\\shell\\open\\command"

// 1 when a file (not a folder) stands at path.
typedef int (*FileExistsFunction)(const char *path);

// The folder text for an open command, or empty text when the command names no program in a folder from a root;
// folder is PATH_TEXT_SIZE bytes. A quoted program path is taken up to its closing quote. An unquoted one is read
// as the system reads it: the whole command when a file of that name exists, else up to the first blank.
// lead tells which bytes lead a double-byte character of the command's code page.
void HostFolderFromCommand(const char *command, const LeadByteTable *lead, FileExistsFunction fileExists,
                           char *folder);

// Leaves destinationFolder empty or holding the host's folder text.
void FindHostFolder(void);

#endif
