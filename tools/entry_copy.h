// Copying one file's bytes into the setup file being built, as they are, deflated or LZMA encoded.
#ifndef ENTRY_COPY_H
#define ENTRY_COPY_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include "folder_access.h"

enum CopyResult {
    CopyOk,
    CopyCannotOpen,
    CopyReplaced,  // a file of a folder's listing is no longer the file listed: a link or another file took its place
    CopyShortRead,
    CopyChanged,
    CopyWriteFailed,
    CopyNotSmaller,
    CopyNoMemory,
    CopyEncoderFailed  // the LZMA encoder stopped of itself: this and its result, as EncoderFailure gives it
};

// The copy result of an LZMA encoder's result other than SZ_OK, so that CopyFailure names the encoder's own cause.
inline int EncoderFailure(int encoderResult)
{
    return CopyEncoderFailed + encoderResult;
}

// Each function below reads the file at path; where a folder's listing found it, listed is what the listing saw, and
// the file is opened as OpenListedFile opens it; NULL for a file named by its path.

// Copies exactly size bytes of the file at path to to, adding up their CRC-32 in crc when it is given; a file that
// shrank or grew since it was measured fails.
int CopyFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, FILE *to, uint32_t *crc);

// Reads the file's size bytes into *bytes and their CRC-32 into *crc, for an encoder that takes them whole (a chain
// of LZMA entries, which holds a few megabytes at most); a file that shrank or grew since it was measured fails.
int ReadFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, std::string *bytes, uint32_t *crc);

// Writes the file's size bytes to to as a deflated entry (the recorded size, then the stream) and their CRC-32 to
// *crc and the stored size to *stored. CopyNotSmaller as soon as the stored bytes reach size: the caller then
// stores the file as it is, over what was written.
int DeflateFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, FILE *to, uint32_t *crc, int64_t *stored);

// The same as an LZMA entry (the recorded size, the properties and dictionary size, then the stream), of the file
// through the x86 branch filter where that makes the entry smaller (*x86Filtered then true), else of its own bytes.
// Each way takes an encoding: where the filter rewrote something and the filtered stream is smaller than the file,
// the plain stream is encoded too, counted only up to the filtered one's size, and written over it when smaller.
int LzmaFileBytes(const std::string &path, const FileIdentity *listed, int64_t size, FILE *to, uint32_t *crc,
                  int64_t *stored, bool *x86Filtered);

// Why a copy of what (a file, the stub) failed, in words for the author.
std::string CopyFailure(int result, const std::string &what);

#endif
