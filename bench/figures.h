// The benchmark's figures, one file each, as scripts/bench.sh prints them; each returns the program's exit code.
#ifndef FIGURES_H
#define FIGURES_H

#include <stdint.h>
#include <string>

// Installs of the large, the small or all entry sets against CopyFileA of the same files, rounds times.
int CommandThroughput(const std::string &work, const char *which, int rounds);

// Run in a fresh process that does nothing else, so the peak belongs to the install.
int CommandMemory(const std::string &setupPath, const std::string &destination);

// A setup file with one checksummed entry of size bytes of the pattern, written piece by piece.
int CommandMakeOne(const std::string &setupPath, int64_t size, uint64_t seed);

// A setup file with one deflated entry that inflates to size bytes of FillRepeated pieces.
int CommandMakeDeflated(const std::string &setupPath, int64_t size, uint64_t seed);

// A setup file with one LZMA entry that decodes to size bytes of FillRepeated pieces, encoded at the builder's
// settings (its dictionary is the largest the installer takes once size exceeds it).
int CommandMakeLzma(const std::string &setupPath, int64_t size, uint64_t seed);

// Installs the one entry of a setup file made by makeone and compares the result with the pattern.
int CommandHuge(const std::string &setupPath, const std::string &destination, int64_t size, uint64_t seed);

// The same files packed stored and deflated: the deflated install against zlib's own inflate of its streams plus
// the stored install. The three alternate in a new order each round, each install into a fresh folder.
int CommandCompressed(const std::string &work, const std::string &storedSetup, const std::string &deflatedSetup,
                      int rounds);

// Copy buffer sizes from 64 KiB to 4 MiB on the large entries (checksums on), each against CopyFileA in the same round.
int CommandBuffers(const std::string &work, int rounds);

// The real installer with a small package, for the start-up figure.
int CommandMakeSetup(const std::string &installer, const std::string &output);

// From starting the installer and the minimal dialog program to their dialogs shown, rounds times each.
int CommandStartup(int rounds, const std::string &installer, const std::string &minimal, const std::string &folder);

// The cost of installing each setup file's payload, each with its window: the time of an install of the whole
// payload less that of the same kind of setup file holding one small file (what the window itself costs), the two
// in turn in every round, each into a fresh folder. A setup is KIND:LABEL:FULL:ONE, KIND "pexolan" (the click on
// Install to the verdict) or "nsis" (its window from showing to closing; the folder given as /D=).
int CommandPeers(const std::string &work, int rounds, int count, char **setups);

// Where an entry's time goes, for the large and the small entries.
int CommandProfile(const std::string &work);

// Prints how the program is called; the exit code of a call it does not take.
int Usage();

#endif
