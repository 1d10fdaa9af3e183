// Entry streaming: one caller-owned buffer reused for every piece, zlib's CRC-32 computed while the bytes pass.
#include "entry_stream.h"

#include <limits.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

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

// Pieces are counted from the worker's start; the counts wrap, so they are compared by their difference.
// Piece n lives in half n % 2 of the caller's buffer.
struct CrcWorker {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<uint32_t> handed{0};  // pieces handed over; written by the streaming thread only
    std::atomic<uint32_t> summed{0};  // pieces whose CRC is in crc; written by the worker only
    std::atomic<bool> sleeping{false};
    std::atomic<bool> stopping{false};
    // The half's piece: set before handed counts it, read by the worker after it sees the count.
    const unsigned char *piece[2] = {NULL, NULL};
    size_t pieceSize[2] = {0, 0};
    bool firstOfEntry[2] = {false, false};
    uint32_t crc = 0;  // the entry's CRC so far; the streaming thread reads it once summed == handed
};

// One entry's pieces follow each other within a fraction of a millisecond, and the next entry comes after
// little more than a file's creation: waking a sleeping thread costs more than that under Wine, so the worker
// looks for work this long before it sleeps.
static const std::chrono::microseconds kWorkerSpin(2000);

static void SpinPause(void)
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

static bool Reached(uint32_t count, uint32_t target)
{
    return (int32_t)(count - target) >= 0;
}

// Waits until piece next has been handed over (true) or the worker is to stop (false).
static bool AwaitPiece(CrcWorker *worker, uint32_t next)
{
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kWorkerSpin;
    for (unsigned round = 1;; round++) {
        if (worker->handed.load(std::memory_order_acquire) != next) return true;
        if (worker->stopping.load(std::memory_order_acquire)) return false;
        if (round % 256 == 0 && std::chrono::steady_clock::now() >= until) break;
        SpinPause();
    }
    std::unique_lock<std::mutex> hold(worker->lock);
    // Paired with HandOver: it stores handed before it reads sleeping, this stores sleeping before it reads
    // handed, so at least one of the two sees the other and no hand-over is slept through.
    worker->sleeping.store(true, std::memory_order_seq_cst);
    while (worker->handed.load(std::memory_order_seq_cst) == next && !worker->stopping.load())
        worker->wake.wait(hold);
    worker->sleeping.store(false, std::memory_order_relaxed);
    return worker->handed.load(std::memory_order_acquire) != next;
}

static void RunCrcWorker(CrcWorker *worker)
{
    for (uint32_t next = 0; AwaitPiece(worker, next); next++) {
        unsigned half = next % 2;
        worker->crc = EntryCrc32(worker->firstOfEntry[half] ? 0 : worker->crc, worker->piece[half],
                                 worker->pieceSize[half]);
        worker->summed.store(next + 1, std::memory_order_release);
    }
}

CrcWorker *StartCrcWorker(void)
{
    if (std::thread::hardware_concurrency() < 2) return NULL;
    CrcWorker *worker = new (std::nothrow) CrcWorker;
    if (worker == NULL) return NULL;
    try {
        worker->thread = std::thread(RunCrcWorker, worker);
    } catch (...) {
        delete worker;
        return NULL;
    }
    return worker;
}

void StopCrcWorker(CrcWorker *worker)
{
    if (worker == NULL) return;
    {
        std::lock_guard<std::mutex> hold(worker->lock);
        worker->stopping.store(true);
        worker->wake.notify_one();
    }
    worker->thread.join();
    delete worker;
}

static void HandOver(CrcWorker *worker, uint32_t index, const unsigned char *piece, size_t size, bool first)
{
    unsigned half = index % 2;
    worker->piece[half] = piece;
    worker->pieceSize[half] = size;
    worker->firstOfEntry[half] = first;
    worker->handed.store(index + 1, std::memory_order_seq_cst);
    if (worker->sleeping.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> hold(worker->lock);
        worker->wake.notify_one();
    }
}

// Waits until the worker has summed count pieces. It is at most one piece behind, so the wait is short.
static void AwaitSummed(CrcWorker *worker, uint32_t count)
{
    for (unsigned round = 1; !Reached(worker->summed.load(std::memory_order_acquire), count); round++) {
        // Where the worker has no processor of its own for now, spinning would only keep it waiting.
        if (round % 1024 == 0)
            std::this_thread::yield();
        else
            SpinPause();
    }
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
