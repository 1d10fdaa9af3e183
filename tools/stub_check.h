// What the builder takes as a stub: the installer program as built, without a package or a signature.
#ifndef STUB_CHECK_H
#define STUB_CHECK_H

#include <stdio.h>
#include <string>

// Why the program open in stream cannot be a stub, or "": it must be a Windows program (PE) whose resources hold
// the installer's dialog "INSTALLER", and carry no certificate table. *is64Bit tells a 64-bit program.
std::string StubProblem(FILE *stream, bool *is64Bit);

// 1 when the program open in stream holds the text mark anywhere in its bytes; read in pieces, so memory does not
// grow with the file.
int StubHoldsMark(FILE *stream, const char *mark);

// What the installer at path is and what it can read, for --tool-version: its width, and which kinds of entry it
// reads.
std::string StubDescription(const std::string &path);

#endif
