// Storage for the program-wide variables of the user interface.
#include "globals.h"

char destinationFolder[PATH_TEXT_SIZE];
char captionText[PATH_TEXT_SIZE];

MessageBoxFunction showMessageBox = MessageBoxA;
