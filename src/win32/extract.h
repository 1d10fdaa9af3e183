// Copying one entry's bytes out of the package into a file.
#ifndef EXTRACT_H
#define EXTRACT_H

#include <stdint.h>
#include <stdio.h>
#include <windows.h>

// What extraction calls between two pieces of a copy, so that the layer that owns the windows can show the system
// that the program is alive (a long copy would otherwise get them marked as not responding).
typedef void (*SignOfLifeFunction)(void *context);
struct SignOfLife {
    SignOfLifeFunction show;
    void *context;
};

// The program's own file, opened for reading entries out of it; NULL when it cannot be opened.
FILE *OpenPackageSource(void);

enum ExtractOutcome {
    ExtractNotWritten = 0,  // the destination took no file: no room, no rights, a file held or kept read-only
    ExtractWritten = 1,     // the entry's bytes are in the file
    ExtractDamaged = 2,     // the setup file's own bytes are wrong: a checksum, a stream, a recorded size, a file cut
    ExtractChainBroken = 3  // the entry cannot be decoded: an earlier file of its LZMA chain is damaged
};

struct LzmaChain;

// What became of one entry written to the file named by path; on any outcome but ExtractWritten an existing file
// there is untouched. source is a stream from OpenPackageSource; alive (NULL for none) is called between pieces.
// systemError (NULL for none) gets the system's reason for ExtractNotWritten: the error of the call that failed (the
// temporary file's creation, a write, the close, the rename or replacement), or for an old file that is not replaced
// the error such a write would meet (ERROR_FILE_READ_ONLY, ERROR_DIRECTORY_NOT_SUPPORTED, ...); ERROR_SUCCESS where
// the system gave none, as for an entry that is not loaded. An entry of an LZMA chain decodes through chain, the run's
// state of its chains (NULL: the entry's chain is decoded from its first entry for this call alone).
ExtractOutcome ExtractEntryOutcome(FILE *source, int32_t index, const char *path, const SignOfLife *alive,
                                   DWORD *systemError, LzmaChain *chain = NULL);

// Decodes entry index without writing it, when it is an entry of an LZMA chain that chain has not decoded yet, so
// that the chain's next entry finds the dictionary it needs: for an entry that is not written (a refused name, a path
// too long, a destination that took no file).
void PassChainedEntry(FILE *source, int32_t index, LzmaChain *chain);

// What became of an entry whose bytes were decoded and checked ahead, written to the file named by path with the
// same care as a streamed one.
ExtractOutcome ExtractBytesOutcome(const unsigned char *bytes, size_t size, const char *path, const SignOfLife *alive,
                                   DWORD *systemError);

// 1 when the entry's bytes (inflated, for a deflated entry) are in the file named by path, 0 otherwise; on 0 an
// existing file there is untouched. No sign of life is given.
// source is a stream from OpenPackageSource, which a run of entries shares: reopening the file for each entry
// costs as much as a tenth of writing a small one under Wine.
int ExtractEntryFrom(FILE *source, int32_t index, const char *path);

// The care an entry's file is written with, for any file the program writes (the install log too). Names a file next
// to path that does not exist yet and creates it for writing; INVALID_HANDLE_VALUE when none can be made; temporary
// (PATH_TEXT_SIZE bytes) gets its name. On failure the last error tells why.
HANDLE CreateTemporaryNextTo(const char *path, char *temporary);
// Gives the completed and closed temporary file the name path: a rename where nothing stands yet (which never takes
// the place of a file that appeared meanwhile), else the replacement of an old file that may be replaced. 1 on success;
// on 0 the last error tells why.
int PutInPlace(const char *temporary, const char *path);

// ExtractEntryFrom with a stream of its own, opened and closed around the one entry.
int ExtractEntry(int32_t index, const char *path);

#endif
