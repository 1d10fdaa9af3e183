// The CRC worker on a standard thread, asleep on a condition variable between entries: the native stand-in
// for the installer's Win32 thread.
#ifndef NATIVE_CRC_WORKER_H
#define NATIVE_CRC_WORKER_H

#include <condition_variable>
#include <mutex>
#include <thread>
#include "package/entry_stream.h"

class NativeCrcWorker {
public:
    NativeCrcWorker() : worker_(CrcWorkerWaits{Sleep, Wake, Yield, this}), thread_(RunCrcWorker, &worker_) {}
    ~NativeCrcWorker()
    {
        AskCrcWorkerToStop(&worker_);
        thread_.join();
    }
    CrcWorker *worker() { return &worker_; }

private:
    static void Sleep(void *context)
    {
        NativeCrcWorker *self = (NativeCrcWorker *)context;
        std::unique_lock<std::mutex> hold(self->lock_);
        self->signal_.wait(hold, [self] { return self->woken_; });
        self->woken_ = false;
    }
    static void Wake(void *context)
    {
        NativeCrcWorker *self = (NativeCrcWorker *)context;
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            self->woken_ = true;
        }
        self->signal_.notify_one();
    }
    static void Yield() { std::this_thread::yield(); }

    std::mutex lock_;
    std::condition_variable signal_;
    bool woken_ = false;
    CrcWorker worker_;
    std::thread thread_; // last: it starts once everything it uses is in place
};

#endif
