// Decoding LZMA ahead: one worker thread and the run's own thread take the next job in record order that fits in the
// memory left (a lone LZMA entry, or a whole LZMA chain into one block that is also its decoder's dictionary), decode
// it into memory and check it; the run writes every entry in order. An LZMA entry decodes at about 50 MB/s, several
// times slower than it is written, so with two processors the run takes about the time of the slower half of the
// decoding (docs/benchmarks.md gives the figures); the builder cuts a large run of files into two chains for that. A
// job that fails in any entry is left to the run, which streams it as it would alone, so the files, the outcomes and
// the verdict do not depend on which decoder took what.
#include "decode_ahead.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include "../portable/entry_stream.h"
#include "../portable/lzma_chain.h"
#include "../portable/package_reader.h"
#include "../portable/x86_filter.h"
#include "loaded_package.h"

// How long the run waits for the other decoder at a time before it calls its sign of life again (which itself
// looks at the window's messages no more often than it needs to).
#define AHEAD_WAIT_MS 50

// The buffer each decoder reads stored bytes and takes decoded pieces through: an eighth takes the stored bytes.
#define AHEAD_BUFFER_SIZE (256u << 10)

// The need of a job that is never decoded into memory: more than any bound, so that no decoder takes it.
#define NEVER_IN_MEMORY SIZE_MAX

enum AheadState {
    AheadWaiting,   // no decoder has taken it yet
    AheadDecoding,  // a decoder decodes it into memory
    AheadReady,     // its bytes wait in memory, checked
    AheadFailed,    // it could not be decoded into memory: the run streams it itself, and meets what went wrong
    AheadStreaming, // the run streams it itself
    AheadDone       // written, and what it held freed
};

// A unit of work: a lone LZMA entry, or an LZMA chain from its first record to its last.
struct AheadJob {
    int32_t first;        // its first record
    int32_t last;         // its last record (first, for a lone entry)
    int32_t lastPassed;   // the last of its records that the run installs or passes: its memory goes after that one
    int chained;
    size_t size;          // its decoded bytes: the entry's, or the chain's total
    size_t need;          // what it holds while decoded into memory (the decoder's dictionary too): its bytes, and for
                          // a lone entry a byte more; NEVER_IN_MEMORY for one that is left to the run
    size_t window;        // what the run's decoder takes while it streams it: the entry's dictionary, or for a chain
                          // the ring, no larger than the chain's dictionary
    size_t held;          // what it holds now, counted in DecodeAhead's held
    unsigned char *bytes; // its decoded bytes, while AheadReady
    AheadState state;
};

// Where a record's decoded bytes lie in the block of its job.
struct AheadSpan {
    size_t at;
    size_t size;
};

struct DecodeAhead {
    CRITICAL_SECTION lock; // guards next, held, ringHeld, stop and the jobs' states, holdings and bytes
    HANDLE jobDone;        // set when a decoder finishes a job
    HANDLE memoryFreed;    // set when the run frees a job's memory, or stops the worker
    HANDLE worker;
    AheadJob *jobs;        // the run's jobs, in record order
    int32_t count;
    AheadSpan *spans;      // by record: where its bytes lie in its job's block
    int32_t next;          // the first job that no decoder has taken
    int32_t cursor;        // the job the run is at
    size_t memory;         // the bound on held
    size_t held;           // memory that jobs hold, decoded, decoding or streamed, and the run's ring: the sum
    size_t ringHeld;       // the run's ring for the chains it streams: the largest window of those, which the ring
                           // keeps until the run ends
    size_t mostHeld;       // the most that held has been
    int workerIdle;        // the worker takes nothing until the run frees memory, or has nothing left to take
    int stop;
    FILE *workerSource;
    unsigned char *workerBuffer;
    unsigned char *runBuffer;
};

// Makes a holding (*holding, a job's or the ring's) amount in all, from what is left or giving back what it holds over
// that; called under the lock. 0, and nothing changes, when what it lacks is more than is left. Every sum stays
// within the bound, so none can wrap.
static int HoldFor(DecodeAhead *ahead, size_t *holding, size_t amount)
{
    if (amount <= *holding) {
        ahead->held -= *holding - amount;
        *holding = amount;
        return 1;
    }
    size_t more = amount - *holding;
    if (more > ahead->memory - ahead->held) return 0;
    ahead->held += more;
    *holding = amount;
    if (ahead->held > ahead->mostHeld) ahead->mostHeld = ahead->held;
    return 1;
}

// Takes the next job for decoding into memory, when it fits in what is left; called under the lock. A job too large
// for memory is never passed: it waits for the run to stream it, so jobs are decoded in order.
static AheadJob *TakeNext(DecodeAhead *ahead)
{
    if (ahead->next >= ahead->count) return NULL;
    AheadJob *job = &ahead->jobs[ahead->next];
    if (!HoldFor(ahead, &job->held, job->need)) return NULL;
    job->state = AheadDecoding;
    ahead->next++;
    return job;
}

// Wakes the worker to look again at the memory left; called under the lock. Until it has looked, it is not idle.
static void MemoryFreed(DecodeAhead *ahead)
{
    if (ahead->next < ahead->count) ahead->workerIdle = 0;
    SetEvent(ahead->memoryFreed);
}

// Hands the job to the run, which streams it; called under the lock. A lone entry holds its decoder's dictionary until
// the run is done with it; a chain goes through the run's ring, which keeps the largest size it took until the run
// ends. 0, and nothing changes, when that does not fit.
static int HandToRun(DecodeAhead *ahead, AheadJob *job)
{
    if (!job->chained) {
        if (!HoldFor(ahead, &job->held, job->window)) return 0;
    } else {
        size_t kept = job->held;
        size_t ring = ahead->ringHeld > job->window ? ahead->ringHeld : job->window;
        HoldFor(ahead, &job->held, 0);
        if (!HoldFor(ahead, &ahead->ringHeld, ring)) {
            // What it gave back a moment ago is there again.
            HoldFor(ahead, &job->held, kept);
            return 0;
        }
    }
    job->state = AheadStreaming;
    return 1;
}

// Decodes the chain's entries in order into bytes, its dictionary, checking each against its CRC-32, then undoes the
// filter on each filtered entry's bytes, which the decoder left as the filter made them, and checks them once more.
static int DecodeChainInto(const DecodeAhead *ahead, const AheadJob *job, FILE *source, unsigned char *buffer,
                           unsigned char *bytes)
{
    LzmaChain *chain = NewLzmaChainInto(bytes, job->size);
    int result = chain != NULL ? EntryStreamed : EntryNoMemory;
    for (int32_t i = job->first; i <= job->last && result == EntryStreamed; i++)
        result = StreamChainedEntry(source, entryRecords, entryRecordCount, i, chain, buffer, AHEAD_BUFFER_SIZE, NULL,
                                    NULL);
    FreeLzmaChain(chain);
    for (int32_t i = job->first; i <= job->last && result == EntryStreamed; i++) {
        const EntryRecord *record = &entryRecords[i];
        if (!EntryKindOf(record)->x86Filtered) continue;
        // Each file was filtered from its own start; the last bytes that the filter cannot finish stay as they are.
        unsigned char *file = bytes + ahead->spans[i].at;
        X86Filter filter;
        X86FilterStart(&filter);
        X86FilterDecode(&filter, file, ahead->spans[i].size);
        if (EntryCrc32(0, file, ahead->spans[i].size) != (uint32_t)record->reserved0) result = EntryChecksumMismatch;
    }
    return result;
}

// Decodes the job into memory of its own, outside the lock, and tells the run. The memory is the decoder's dictionary
// too, so the job costs its own size (and a byte for a lone entry). A job that fails gives back what it holds over its
// window: the run streams it next, and finds its room kept, whatever the decoders took meanwhile.
static void DecodeIntoMemory(DecodeAhead *ahead, AheadJob *job, FILE *source, unsigned char *buffer)
{
    unsigned char *bytes = (unsigned char *)malloc(job->need);
    int decoded = bytes == NULL ? EntryNoMemory
                  : job->chained
                      ? DecodeChainInto(ahead, job, source, buffer, bytes)
                      : DecodeLzmaEntry(source, &entryRecords[job->first], buffer, AHEAD_BUFFER_SIZE, bytes, job->need);
    int ready = decoded == EntryStreamed;
    if (!ready) free(bytes);
    EnterCriticalSection(&ahead->lock);
    job->bytes = ready ? bytes : NULL;
    job->state = ready ? AheadReady : AheadFailed;
    int gaveBack = !ready && job->held > job->window;
    if (gaveBack) {
        HoldFor(ahead, &job->held, job->window);
        MemoryFreed(ahead);
    }
    LeaveCriticalSection(&ahead->lock);
    SetEvent(ahead->jobDone);
}

static DWORD WINAPI DecodeAheadThread(void *context)
{
    DecodeAhead *ahead = (DecodeAhead *)context;
    EnterCriticalSection(&ahead->lock);
    while (!ahead->stop && ahead->next < ahead->count) {
        AheadJob *job = TakeNext(ahead);
        ahead->workerIdle = job == NULL;
        LeaveCriticalSection(&ahead->lock);
        if (job != NULL)
            DecodeIntoMemory(ahead, job, ahead->workerSource, ahead->workerBuffer);
        else
            WaitForSingleObject(ahead->memoryFreed, INFINITE);
        EnterCriticalSection(&ahead->lock);
    }
    ahead->workerIdle = 1;
    LeaveCriticalSection(&ahead->lock);
    return 0;
}

// The size an LZMA entry records and the dictionary its prefix names (0 where the prefix names settings that no
// decoder takes, so that none is allocated for it); 0 when the size cannot be read.
static int ReadLzmaPrefix(FILE *source, const EntryRecord *record, size_t *size, size_t *dictionary)
{
    int32_t recorded = 0;
    unsigned char prefix[LZMA_PREFIX_SIZE];
    if (!ReadCompressedSize(source, record, &recorded) || fseek(source, record->dataOffset, SEEK_SET) != 0 ||
        fread(prefix, 1, sizeof prefix, source) != sizeof prefix)
        return 0;
    *size = (size_t)recorded;
    *dictionary = CheckLzmaProperties(prefix) == EntryStreamed ? (size_t)(uint32_t)ReadLe32(prefix + LZMA_DICTIONARY_AT)
                                                               : 0;
    return 1;
}

// The last record of the chain that starts at first: every chained record after it that continues it.
static int32_t LastOfChain(FILE *source, int32_t first, int32_t count)
{
    int32_t last = first;
    while (last + 1 < count && EntryIsChained(&entryRecords[last + 1]) &&
           EntryContinuesChain(source, &entryRecords[last + 1]))
        last++;
    return last;
}

// Sizes the job of records first to last (a lone entry where they are one unchained record): its entries' spans in
// its block, its size, window and need, and the largest dictionary its entries name. A job with an entry whose size
// cannot be read, or whose bytes lie outside the package (which the run refuses before decoding), or a chain larger
// than its dictionary, is never decoded into memory: the run streams it and meets what it meets alone.
static void SizeJob(DecodeAhead *ahead, AheadJob *job, FILE *source, long packageEnd, size_t *largest)
{
    int inMemory = 1;
    size_t firstDictionary = 0;
    for (int32_t i = job->first; i <= job->last; i++) {
        const EntryRecord *record = &entryRecords[i];
        size_t size = 0, dictionary = 0;
        if (!ReadLzmaPrefix(source, record, &size, &dictionary) || size > SIZE_MAX - 1 - job->size) {
            inMemory = 0;
            size = 0;
        }
        if (!SpanInsideFile(record->dataOffset, record->dataSize, packageEnd)) inMemory = 0;
        if (i == job->first) firstDictionary = dictionary;
        if (dictionary > *largest) *largest = dictionary;
        ahead->spans[i].at = job->size;
        ahead->spans[i].size = size;
        job->size += size;
    }
    if (job->chained) {
        // The run's ring is the dictionary that the chain's first entry names, whose pages take memory only as the
        // chain's bytes are written into them.
        job->window = inMemory && job->size < firstDictionary ? job->size : firstDictionary;
        job->need = inMemory && job->size > 0 && job->size <= firstDictionary ? job->size : NEVER_IN_MEMORY;
    } else {
        job->window = job->size + 1 < firstDictionary ? job->size + 1 : firstDictionary;
        job->need = inMemory ? job->size + 1 : NEVER_IN_MEMORY;
    }
}

// The jobs of the run: each LZMA entry that the verdicts install, and each chain of which they install or refuse an
// entry (a refused entry of a chain is decoded all the same, so that the chain goes on); and the bound on memory.
static void ListJobs(DecodeAhead *ahead, const RecordVerdict *verdicts, int32_t count, FILE *source)
{
    long packageEnd = PackageEnd(source);
    size_t largest = 0;
    int32_t next = 0;
    for (int32_t first = 0; first < count; first = next) {
        EntryCoding coding = EntryKindOf(&entryRecords[first])->coding;
        int chained = coding == EntryCodingLzmaChained;
        int32_t last = chained ? LastOfChain(source, first, count) : first;
        next = last + 1;
        int32_t lastPassed = -1;
        for (int32_t i = first; i <= last; i++)
            if (verdicts[i].fate == RecordInstalled || (chained && verdicts[i].fate == RecordRefused)) lastPassed = i;
        if ((coding != EntryCodingLzma && !chained) || lastPassed < 0) continue;
        AheadJob *job = &ahead->jobs[ahead->count++];
        memset(job, 0, sizeof *job);
        job->first = first;
        job->last = last;
        job->lastPassed = lastPassed;
        job->chained = chained;
        job->state = AheadWaiting;
        SizeJob(ahead, job, source, packageEnd, &largest);
    }
    ahead->memory = DECODE_AHEAD_MEMORY_FOR(largest);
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
    for (int32_t i = 0; i < ahead->count; i++) free(ahead->jobs[i].bytes);
    if (ahead->jobDone != NULL) CloseHandle(ahead->jobDone);
    if (ahead->memoryFreed != NULL) CloseHandle(ahead->memoryFreed);
    if (ahead->workerSource != NULL) fclose(ahead->workerSource);
    DeleteCriticalSection(&ahead->lock);
    free(ahead->jobs);
    free(ahead->spans);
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
    ahead->jobs = (AheadJob *)calloc((size_t)count, sizeof(AheadJob));
    ahead->spans = (AheadSpan *)calloc((size_t)count, sizeof(AheadSpan));
    ahead->workerSource = OpenPackageSource();
    if (ahead->jobs != NULL && ahead->spans != NULL && ahead->workerSource != NULL)
        ListJobs(ahead, verdicts, count, ahead->workerSource);
    ahead->workerBuffer = (unsigned char *)malloc(AHEAD_BUFFER_SIZE);
    ahead->runBuffer = (unsigned char *)malloc(AHEAD_BUFFER_SIZE);
    ahead->jobDone = CreateEventA(NULL, FALSE, FALSE, NULL);
    ahead->memoryFreed = CreateEventA(NULL, FALSE, FALSE, NULL);
    // The processor's CRC-32 path is asked for once, here, before a second thread may ask for it too.
    EntryCrc32Path();
    if (ahead->count >= 2 && ahead->workerBuffer != NULL && ahead->runBuffer != NULL && ahead->jobDone != NULL &&
        ahead->memoryFreed != NULL)
        ahead->worker = CreateThread(NULL, 0, DecodeAheadThread, ahead, 0, NULL);
    if (ahead->worker == NULL) {
        StopDecodeAhead(ahead);
        ahead = NULL;
    }
    return ahead;
}

// The job of record index, passing those the run went by; NULL for a record of none.
static AheadJob *JobOfRecord(DecodeAhead *ahead, int32_t index)
{
    while (ahead->cursor < ahead->count && ahead->jobs[ahead->cursor].last < index) ahead->cursor++;
    if (ahead->cursor < ahead->count && ahead->jobs[ahead->cursor].first <= index) return &ahead->jobs[ahead->cursor];
    return NULL;
}

int BeginEntry(DecodeAhead *ahead, int32_t index, FILE *source, const SignOfLife *alive, const unsigned char **bytes,
               size_t *size)
{
    AheadJob *job = ahead != NULL ? JobOfRecord(ahead, index) : NULL;
    if (job == NULL) return 0;
    int inMemory = 0;
    EnterCriticalSection(&ahead->lock);
    for (;;) {
        if (job->state == AheadReady) {
            *bytes = job->bytes + ahead->spans[index].at;
            *size = ahead->spans[index].size;
            inMemory = 1;
            break;
        }
        if (job->state == AheadStreaming || job->state == AheadDone) break;
        // A failed job holds its window already. One that no decoder took finds every job before it written and none
        // after it taken, so nothing but the ring is held, which leaves room for any window.
        if (job->state == AheadFailed || job->state == AheadWaiting) {
            AheadState was = job->state;
            if (HandToRun(ahead, job)) {
                if (was == AheadWaiting) ahead->next = (int32_t)(job - ahead->jobs) + 1;
                break;
            }
        }
        // A decoder decodes it: meanwhile this thread decodes a later job, or waits for the worker.
        AheadJob *later = TakeNext(ahead);
        LeaveCriticalSection(&ahead->lock);
        if (later != NULL) DecodeIntoMemory(ahead, later, source, ahead->runBuffer);
        if (alive != NULL) alive->show(alive->context);
        if (later == NULL) WaitForSingleObject(ahead->jobDone, AHEAD_WAIT_MS);
        EnterCriticalSection(&ahead->lock);
    }
    LeaveCriticalSection(&ahead->lock);
    return inMemory;
}

void EndEntry(DecodeAhead *ahead, int32_t index)
{
    AheadJob *job = ahead != NULL ? JobOfRecord(ahead, index) : NULL;
    if (job == NULL || index != job->lastPassed) return;
    EnterCriticalSection(&ahead->lock);
    HoldFor(ahead, &job->held, 0);
    free(job->bytes);
    job->bytes = NULL;
    job->state = AheadDone;
    MemoryFreed(ahead);
    LeaveCriticalSection(&ahead->lock);
}

size_t DecodeAheadMemory(DecodeAhead *ahead)
{
    return ahead != NULL ? ahead->memory : 0;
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
