// The package that the hostile cases cut and damage, in-process and through the real installer: its bytes, the
// offsets inside it that the cases name, and what the loader makes of a file's last bytes.
#ifndef HOSTILE_PACKAGE_H
#define HOSTILE_PACKAGE_H

#include <stddef.h>
#include <stdint.h>
#include <string>

// The last record's name and the package's name end in "1.0", so that a cut after either leaves a tail that passes
// the loader's version check.
extern const char kHostileLastName[];
extern const char kHostilePackageName[];

// stub followed by three entries; the last one's bytes are text and then zero bytes, so that each cut inside them
// leaves a tail whose outcome is known.
std::string HostileBaseImage(const std::string &stub);

// Offsets inside an image: a 32-bit field, the header, the last entry's bytes, the end of the directory.
int32_t Field(const std::string &image, size_t offset);
int32_t HeaderOffset(const std::string &image);
size_t LastEntryStart(const std::string &image);
size_t DirectoryEnd(const std::string &image);

// Sets a field (ENTRY_..._AT) of a directory record.
void PatchRecord(std::string &image, int record, size_t field, int32_t value);

// How a setup file that never reaches the dialog ends: the message it shows.
enum Refusal { WrongVersion, Damaged };

// The loader's reading of a file's last 18 bytes: another version only where the mark stands in its place before a
// version other than "1.0"; every other tail it refuses says the file is damaged. This keeps each case's claim about
// its own bytes honest.
Refusal TailRefusal(const std::string &image);

#endif
