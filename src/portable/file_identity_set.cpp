// The set of files a run has written: lookups stay constant in time, so a run that replaces many old files does
// not slow down as it goes.
#include "file_identity_set.h"

#include <stdlib.h>
#include <string.h>

// Slots per identity at full load, at least: probes stay short.
#define SLOTS_PER_IDENTITY 2
#define FREE_SLOT_RECORD (-1)

static size_t HashOf(FileIdentity identity)
{
    // The index's bits mixed with the volume's (a 64-bit multiplicative hash), so that consecutive indexes spread.
    uint64_t mixed = (identity.index ^ ((uint64_t)identity.volume << 32 | identity.volume)) * 0x9E3779B97F4A7C15ull;
    return (size_t)(mixed >> 32 ^ mixed);
}

static int SameIdentity(FileIdentity a, FileIdentity b)
{
    return a.volume == b.volume && a.index == b.index;
}

int MakeFileIdentitySet(FileIdentitySet *set, size_t capacity)
{
    memset(set, 0, sizeof *set);
    size_t wanted = capacity > 0 ? capacity : 1;
    if (wanted > SIZE_MAX / SLOTS_PER_IDENTITY / sizeof *set->slots) return 0;
    size_t slotCount = 1;
    while (slotCount < wanted * SLOTS_PER_IDENTITY) slotCount <<= 1;
    set->slots = (FileIdentitySet::Slot *)malloc(slotCount * sizeof *set->slots);
    if (set->slots == NULL) return 0;
    for (size_t i = 0; i < slotCount; i++) set->slots[i].record = FREE_SLOT_RECORD;
    set->mask = slotCount - 1;
    set->capacity = wanted;
    return 1;
}

void ReleaseFileIdentitySet(FileIdentitySet *set)
{
    free(set->slots);
    memset(set, 0, sizeof *set);
}

int AddFileIdentity(FileIdentitySet *set, FileIdentity identity, int32_t record)
{
    if (set->slots == NULL || record < 0) return 0;
    size_t at = HashOf(identity) & set->mask;
    while (set->slots[at].record != FREE_SLOT_RECORD) {
        if (SameIdentity(set->slots[at].identity, identity)) return 1;
        at = (at + 1) & set->mask;
    }
    if (set->count >= set->capacity) return 0;
    set->slots[at].identity = identity;
    set->slots[at].record = record;
    set->count++;
    return 1;
}

int32_t FindFileIdentity(const FileIdentitySet *set, FileIdentity identity)
{
    if (set->slots == NULL) return FREE_SLOT_RECORD;
    // At most half the slots are taken, so a free one ends every probe.
    for (size_t at = HashOf(identity) & set->mask;; at = (at + 1) & set->mask) {
        if (set->slots[at].record == FREE_SLOT_RECORD) return FREE_SLOT_RECORD;
        if (SameIdentity(set->slots[at].identity, identity)) return set->slots[at].record;
    }
}
