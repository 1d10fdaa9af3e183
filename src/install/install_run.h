// The install run over every entry of the loaded catalogue.
#ifndef INSTALL_RUN_H
#define INSTALL_RUN_H

// destination is a folder text; 1 when every one of the header's fileCount entries was written.
int InstallAllEntries(const char *destination);

#endif
