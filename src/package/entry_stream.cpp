// Entry streaming: one caller-owned buffer reused for every piece, zlib's CRC-32 computed while the bytes pass.
#include "entry_stream.h"

#include <limits.h>
#include <zlib.h>

int EntryHasChecksum(const EntryRecord *record)
{
    return record->reserved1 == ENTRY_CHECKSUM_TAG_CRC32;
}

uint32_t EntryCrc32(uint32_t crc, const unsigned char *bytes, size_t size)
{
    uLong value = crc;
    // zlib counts in uInt; a size_t may be wider.
    while (size > 0) {
        uInt piece = size > UINT_MAX ? UINT_MAX : (uInt)size;
        value = crc32(value, bytes, piece);
        bytes += piece;
        size -= piece;
    }
    return (uint32_t)value;
}

// One entry's pieces follow each other within a fraction of a millisecond, and the next entry comes after
// little more than a file's creation: waking a sleeping thread costs more than that under Wine, so the worker
// looks for work this many rounds (about 1.6 ms at 25 ns a round) before it sleeps. A count rather than a
// clock: the standard library's clocks and threads would take the installer from 76 KiB to 300 KiB.
static const unsigned kWorkerSpinRounds = 1u << 16;

// Rounds between two yields while spinning: short against a time slice, long against a yield's cost.
static const unsigned kRoundsPerYield = 1024;

static void SpinPause(const CrcWorker *worker, unsigned round)
{
    if (round % kRoundsPerYield == kRoundsPerYield - 1) {
        worker->waits.yield();
        return;
    }
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

static bool Reached(uint32_t count, uint32_t target)
{
    return (int32_t)(count - target) >= 0;
}

// Waits until piece next has been handed over (true) or the worker is to stop (false).
static bool AwaitPiece(CrcWorker *worker, uint32_t next)
{
    for (unsigned round = 0; round < kWorkerSpinRounds; round++) {
        if (worker->handed.load(std::memory_order_acquire) != next) return true;
        if (worker->stopping.load(std::memory_order_acquire)) return false;
        SpinPause(worker, round);
    }
    for (;;) {
        // Paired with HandOver: it stores handed before it reads sleeping, this stores sleeping before it reads
        // handed, so at least one of the two sees the other; a wake that comes before the sleep is kept by it.
        worker->sleeping.store(true, std::memory_order_seq_cst);
        bool work = worker->handed.load(std::memory_order_seq_cst) != next;
        if (work || worker->stopping.load(std::memory_order_seq_cst)) {
            worker->sleeping.store(false, std::memory_order_relaxed);
            return work;
        }
        worker->waits.sleep(worker->waits.context);
    }
}

void RunCrcWorker(CrcWorker *worker)
{
    for (uint32_t next = worker->summed.load(std::memory_order_relaxed); AwaitPiece(worker, next); next++) {
        unsigned half = next % 2;
        worker->crc = EntryCrc32(worker->firstOfEntry[half] ? 0 : worker->crc, worker->piece[half],
                                 worker->pieceSize[half]);
        worker->summed.store(next + 1, std::memory_order_release);
    }
}

void AskCrcWorkerToStop(CrcWorker *worker)
{
    worker->stopping.store(true, std::memory_order_seq_cst);
    worker->waits.wake(worker->waits.context);
}

static void HandOver(CrcWorker *worker, uint32_t index, const unsigned char *piece, size_t size, bool first)
{
    unsigned half = index % 2;
    worker->piece[half] = piece;
    worker->pieceSize[half] = size;
    worker->firstOfEntry[half] = first;
    worker->handed.store(index + 1, std::memory_order_seq_cst);
    if (worker->sleeping.load(std::memory_order_seq_cst)) worker->waits.wake(worker->waits.context);
}

// Waits until the worker has summed count pieces. It is at most two pieces behind, so the wait is short.
static void AwaitSummed(CrcWorker *worker, uint32_t count)
{
    for (unsigned round = 0; !Reached(worker->summed.load(std::memory_order_acquire), count); round++)
        SpinPause(worker, round);
}

// Piece n is read into half n % 2 while the worker sums piece n - 1; a half is filled again only once the
// worker is done with the piece before.
static int StreamBesideWorker(FILE *source, size_t left, uint32_t expected, unsigned char *buffer, size_t half,
                              EntryPieceReceiver receive, void *context, CrcWorker *worker)
{
    int result = EntryStreamed;
    uint32_t first = worker->handed.load(std::memory_order_relaxed);
    uint32_t index = first;
    while (left > 0) {
        size_t size = left < half ? left : half;
        unsigned char *piece = buffer + (index % 2) * half;
        AwaitSummed(worker, index - 1);
        if (fread(piece, 1, size, source) != size) {
            result = EntryUnreadable;
            break;
        }
        HandOver(worker, index, piece, size, index == first);
        index++;
        if (receive != NULL && !receive(context, piece, size)) {
            result = EntryNotTakenOn;
            break;
        }
        left -= size;
    }
    // Also on a failure: the halves are the caller's again, and the worker is free for the next entry.
    AwaitSummed(worker, index);
    if (result == EntryStreamed && worker->crc != expected) result = EntryChecksumMismatch;
    return result;
}

int StreamEntry(FILE *source, const EntryRecord *record, unsigned char *buffer, size_t bufferSize,
                EntryPieceReceiver receive, void *context, CrcWorker *worker)
{
    if (record->dataSize <= 0 || buffer == NULL || bufferSize == 0) return EntryNothingToStream;
    if (record->dataOffset < 0 || fseek(source, record->dataOffset, SEEK_SET) != 0) return EntryUnreadable;
    int checked = EntryHasChecksum(record);
    size_t left = (size_t)record->dataSize;
    size_t half = bufferSize / 2;
    if (checked && worker != NULL && half > 0 && left > half)
        return StreamBesideWorker(source, left, (uint32_t)record->reserved0, buffer, half, receive, context, worker);
    uint32_t crc = 0;
    while (left > 0) {
        size_t piece = left < bufferSize ? left : bufferSize;
        if (fread(buffer, 1, piece, source) != piece) return EntryUnreadable;
        if (checked) crc = EntryCrc32(crc, buffer, piece);
        if (receive != NULL && !receive(context, buffer, piece)) return EntryNotTakenOn;
        left -= piece;
    }
    if (checked && crc != (uint32_t)record->reserved0) return EntryChecksumMismatch;
    return EntryStreamed;
}
