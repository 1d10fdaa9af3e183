// The files a run has written, by their identity on their volume, so that a later record never replaces one.
#ifndef FILE_IDENTITY_SET_H
#define FILE_IDENTITY_SET_H

#include <stddef.h>
#include <stdint.h>

// What tells one file from every other while it exists, whichever of its names it is reached by: the volume's
// serial number and the file's index on it.
struct FileIdentity {
    uint32_t volume;
    uint64_t index;
};

// An open-addressed table of identities, each with the record that wrote its file; its room is set when it is made,
// so adding never allocates during a run.
struct FileIdentitySet {
    struct Slot {
        FileIdentity identity;
        int32_t record;  // -1 for a free slot
    } *slots;
    size_t mask;         // the number of slots less one; a power of two
    size_t count;
    size_t capacity;     // the most identities it takes
};

// Makes room for capacity identities; 0 when there is no memory (the set is then empty and takes none).
int MakeFileIdentitySet(FileIdentitySet *set, size_t capacity);
void ReleaseFileIdentitySet(FileIdentitySet *set);

// Records that record wrote the file of identity; a file already in the set keeps its first record. 0 when the set
// is full.
int AddFileIdentity(FileIdentitySet *set, FileIdentity identity, int32_t record);

// The record that wrote the file of identity, or -1 when the set holds no such file.
int32_t FindFileIdentity(const FileIdentitySet *set, FileIdentity identity);

#endif
