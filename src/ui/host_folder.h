// Proposing the host viewer's folder as the destination, from its shell open command in the registry.
#ifndef HOST_FOLDER_H
#define HOST_FOLDER_H

#include <windows.h>

#define HOST_COMMAND_KEY "SOFTWARE\\Classes\\Pexolan\\shell\\open\\command"

// The folder text for an open command (a quoted program path first); folder is PATH_TEXT_SIZE bytes.
// codePage decides which bytes lead a double-byte character.
void HostFolderFromCommand(const char *command, UINT codePage, char *folder);

// Leaves destinationFolder empty or holding the host's folder text.
void FindHostFolder(void);

#endif
