// Decoding LZMA entries ahead: one worker thread and the run's own thread take the next entry in record order that
// fits in the memory left, decode it into memory and check it; the run writes every entry in order. An LZMA entry
// decodes at about 50 MB/s, several times slower than it is written, so with two processors the run takes about
// the time of the slower half of the decoding (docs/benchmarks.md gives the figures).
#include "decode_ahead.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include "../portable/entry_stream.h"
#include "loaded_package.h"

// How long the run waits for the other decoder at a time before it calls its sign of life again (which itself
// looks at the window's messages no more often than it needs to).
#define AHEAD_WAIT_MS 50

// The buffer each decoder reads stored bytes and takes decoded pieces through: an eighth takes the stored bytes.
#define AHEAD_BUFFER_SIZE (256u << 10)

enum AheadState {
    AheadWaiting,   // no decoder has taken it yet
    AheadDecoding,  // a decoder decodes it into memory
    AheadReady,     // its bytes wait in memory, checked
    AheadFailed,    // it could not be decoded into memory: the run streams it itself, and meets what went wrong
    AheadStreaming, // the run streams it itself
    AheadDone       // written, and what it held freed
};

struct AheadEntry {
    int32_t index;        // its record
    size_t size;          // its decoded size
    size_t need;          // what it holds while decoded into memory: its bytes and a byte, the decoder's dictionary
    size_t window;        // what it holds while the run streams it: the decoder's dictionary
    size_t held;          // what it holds now, counted in DecodeAhead's held
    unsigned char *bytes; // its decoded bytes, while AheadReady
    AheadState state;
};

struct DecodeAhead {
    CRITICAL_SECTION lock; // guards next, held, stop and the entries' states and bytes
    HANDLE entryDone;      // set when a decoder finishes an entry
    HANDLE memoryFreed;    // set when the run frees an entry's memory, or stops the worker
    HANDLE worker;
    AheadEntry *entries;   // the LZMA entries the run installs, in record order
    int32_t count;
    int32_t next;          // the first entry that no decoder has taken
    int32_t cursor;        // the entry the run is at
    size_t held;           // memory that entries hold, decoded, decoding or streamed: the sum of theirs
    size_t mostHeld;       // the most that held has been
    int workerIdle;        // the worker takes nothing until the run frees memory, or has nothing left to take
    int stop;
    FILE *workerSource;
    unsigned char *workerBuffer;
    unsigned char *runBuffer;
};

// Makes entry hold amount in all, from what is left or giving back what it holds over that; called under the lock.
// 0, and nothing changes, when what it lacks is more than is left. Every sum stays within DECODE_AHEAD_MEMORY, so
// none can wrap.
static int HoldFor(DecodeAhead *ahead, AheadEntry *entry, size_t amount)
{
    if (amount <= entry->held) {
        ahead->held -= entry->held - amount;
        entry->held = amount;
        return 1;
    }
    size_t more = amount - entry->held;
    if (more > DECODE_AHEAD_MEMORY - ahead->held) return 0;
    ahead->held += more;
    entry->held = amount;
    if (ahead->held > ahead->mostHeld) ahead->mostHeld = ahead->held;
    return 1;
}

// Takes the next entry for decoding into memory, when it fits in what is left; called under the lock. An entry too
// large for memory is never passed: it waits for the run to stream it, so entries are decoded in order.
static AheadEntry *TakeNext(DecodeAhead *ahead)
{
    if (ahead->next >= ahead->count) return NULL;
    AheadEntry *entry = &ahead->entries[ahead->next];
    if (!HoldFor(ahead, entry, entry->need)) return NULL;
    entry->state = AheadDecoding;
    ahead->next++;
    return entry;
}

// Decodes the entry into memory of its own, outside the lock, and tells the run. The memory is the decoder's
// dictionary too, so the entry costs its own size and a byte. An entry that fails keeps what it holds, which is its
// window: the run streams it next, and finds its room kept, whatever the decoders took meanwhile.
static void DecodeIntoMemory(DecodeAhead *ahead, AheadEntry *entry, FILE *source, unsigned char *buffer)
{
    unsigned char *bytes = (unsigned char *)malloc(entry->need);
    int decoded = bytes != NULL ? DecodeLzmaEntry(source, &entryRecords[entry->index], buffer, AHEAD_BUFFER_SIZE,
                                                  bytes, entry->need)
                                : EntryNoMemory;
    int ready = decoded == EntryStreamed;
    if (!ready) free(bytes);
    EnterCriticalSection(&ahead->lock);
    entry->bytes = ready ? bytes : NULL;
    entry->state = ready ? AheadReady : AheadFailed;
    LeaveCriticalSection(&ahead->lock);
    SetEvent(ahead->entryDone);
}

static DWORD WINAPI DecodeAheadThread(void *context)
{
    DecodeAhead *ahead = (DecodeAhead *)context;
    EnterCriticalSection(&ahead->lock);
    while (!ahead->stop && ahead->next < ahead->count) {
        AheadEntry *entry = TakeNext(ahead);
        ahead->workerIdle = entry == NULL;
        LeaveCriticalSection(&ahead->lock);
        if (entry != NULL)
            DecodeIntoMemory(ahead, entry, ahead->workerSource, ahead->workerBuffer);
        else
            WaitForSingleObject(ahead->memoryFreed, INFINITE);
        EnterCriticalSection(&ahead->lock);
    }
    ahead->workerIdle = 1;
    LeaveCriticalSection(&ahead->lock);
    return 0;
}

// The LZMA entries that the verdicts install, with the sizes they record; 0 entries when none can be read.
static int32_t ListLzmaEntries(const RecordVerdict *verdicts, int32_t count, FILE *source, AheadEntry *entries)
{
    int32_t listed = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t size = 0;
        if (verdicts[i].fate != RecordInstalled || EntryKindOf(&entryRecords[i])->coding != EntryCodingLzma ||
            !ReadCompressedSize(source, &entryRecords[i], &size))
            continue;
        AheadEntry *entry = &entries[listed++];
        memset(entry, 0, sizeof *entry);
        entry->index = i;
        entry->size = (size_t)size;
        entry->window = entry->size < LZMA_MAX_DICTIONARY_SIZE ? entry->size + 1 : LZMA_MAX_DICTIONARY_SIZE;
        // An entry too large to be held in memory needs more than all there is, and is streamed.
        entry->need = entry->size < DECODE_AHEAD_MEMORY ? entry->size + 1 : DECODE_AHEAD_MEMORY + 1;
        entry->state = AheadWaiting;
    }
    return listed;
}

void StopDecodeAhead(DecodeAhead *ahead)
{
    if (ahead == NULL) return;
    if (ahead->worker != NULL) {
        EnterCriticalSection(&ahead->lock);
        ahead->stop = 1;
        LeaveCriticalSection(&ahead->lock);
        SetEvent(ahead->memoryFreed);
        WaitForSingleObject(ahead->worker, INFINITE);
        CloseHandle(ahead->worker);
    }
    for (int32_t i = 0; i < ahead->count; i++) free(ahead->entries[i].bytes);
    if (ahead->entryDone != NULL) CloseHandle(ahead->entryDone);
    if (ahead->memoryFreed != NULL) CloseHandle(ahead->memoryFreed);
    if (ahead->workerSource != NULL) fclose(ahead->workerSource);
    DeleteCriticalSection(&ahead->lock);
    free(ahead->entries);
    free(ahead->workerBuffer);
    free(ahead->runBuffer);
    free(ahead);
}

DecodeAhead *StartDecodeAhead(const RecordVerdict *verdicts, int32_t count)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    if (system.dwNumberOfProcessors < 2 || count < 2) return NULL;
    DecodeAhead *ahead = (DecodeAhead *)calloc(1, sizeof(DecodeAhead));
    if (ahead == NULL) return NULL;
    InitializeCriticalSection(&ahead->lock);
    ahead->entries = (AheadEntry *)malloc((size_t)count * sizeof(AheadEntry));
    ahead->workerSource = OpenPackageSource();
    if (ahead->entries != NULL && ahead->workerSource != NULL)
        ahead->count = ListLzmaEntries(verdicts, count, ahead->workerSource, ahead->entries);
    ahead->workerBuffer = (unsigned char *)malloc(AHEAD_BUFFER_SIZE);
    ahead->runBuffer = (unsigned char *)malloc(AHEAD_BUFFER_SIZE);
    ahead->entryDone = CreateEventA(NULL, FALSE, FALSE, NULL);
    ahead->memoryFreed = CreateEventA(NULL, FALSE, FALSE, NULL);
    // The processor's CRC-32 path is asked for once, here, before a second thread may ask for it too.
    EntryCrc32Path();
    if (ahead->count >= 2 && ahead->workerBuffer != NULL && ahead->runBuffer != NULL && ahead->entryDone != NULL &&
        ahead->memoryFreed != NULL)
        ahead->worker = CreateThread(NULL, 0, DecodeAheadThread, ahead, 0, NULL);
    if (ahead->worker == NULL) {
        StopDecodeAhead(ahead);
        ahead = NULL;
    }
    return ahead;
}

// The listed entry of record index, passing those the run went by.
static AheadEntry *EntryOfRecord(DecodeAhead *ahead, int32_t index)
{
    while (ahead->cursor < ahead->count && ahead->entries[ahead->cursor].index < index) ahead->cursor++;
    if (ahead->cursor < ahead->count && ahead->entries[ahead->cursor].index == index)
        return &ahead->entries[ahead->cursor];
    return NULL;
}

int BeginEntry(DecodeAhead *ahead, int32_t index, FILE *source, const SignOfLife *alive, const unsigned char **bytes,
               size_t *size)
{
    AheadEntry *entry = ahead != NULL ? EntryOfRecord(ahead, index) : NULL;
    if (entry == NULL) return 0;
    int inMemory = 0;
    EnterCriticalSection(&ahead->lock);
    for (;;) {
        if (entry->state == AheadReady) {
            *bytes = entry->bytes;
            *size = entry->size;
            inMemory = 1;
            break;
        }
        // A failed entry holds its window already. One that no decoder took finds every entry before it written and
        // none after it taken, so nothing else is held: its window fits.
        if (entry->state == AheadFailed || (entry->state == AheadWaiting && HoldFor(ahead, entry, entry->window))) {
            if (entry->state == AheadWaiting) ahead->next = (int32_t)(entry - ahead->entries) + 1;
            entry->state = AheadStreaming;
            break;
        }
        // The worker decodes it: meanwhile this thread decodes a later entry, or waits for the worker.
        AheadEntry *later = TakeNext(ahead);
        LeaveCriticalSection(&ahead->lock);
        if (later != NULL) DecodeIntoMemory(ahead, later, source, ahead->runBuffer);
        if (alive != NULL) alive->show(alive->context);
        if (later == NULL) WaitForSingleObject(ahead->entryDone, AHEAD_WAIT_MS);
        EnterCriticalSection(&ahead->lock);
    }
    LeaveCriticalSection(&ahead->lock);
    return inMemory;
}

void EndEntry(DecodeAhead *ahead, int32_t index)
{
    AheadEntry *entry = ahead != NULL ? EntryOfRecord(ahead, index) : NULL;
    if (entry == NULL) return;
    EnterCriticalSection(&ahead->lock);
    HoldFor(ahead, entry, 0);
    free(entry->bytes);
    entry->bytes = NULL;
    entry->state = AheadDone;
    LeaveCriticalSection(&ahead->lock);
    SetEvent(ahead->memoryFreed);
}

size_t DecodeAheadMostHeld(DecodeAhead *ahead)
{
    if (ahead == NULL) return 0;
    EnterCriticalSection(&ahead->lock);
    size_t most = ahead->mostHeld;
    LeaveCriticalSection(&ahead->lock);
    return most;
}

int DecodeAheadWorkerIdle(DecodeAhead *ahead)
{
    if (ahead == NULL) return 1;
    EnterCriticalSection(&ahead->lock);
    int idle = ahead->workerIdle;
    LeaveCriticalSection(&ahead->lock);
    return idle;
}
