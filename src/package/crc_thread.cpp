// The CRC worker's thread: made with CreateThread, woken through an auto-reset event.
#include "crc_thread.h"

#include <stdlib.h>
#include <new>
#include <windows.h>

struct CrcThread {
    explicit CrcThread(const CrcWorkerWaits &waits) : worker(waits) {}
    CrcWorker worker;
    HANDLE thread = NULL;
    HANDLE wakeEvent = NULL;
    std::atomic<bool> running{false};
};

// The worker sums pieces with a few hundred bytes of stack.
#define CRC_THREAD_STACK_SIZE (64u * 1024u)

static void SleepOnEvent(void *event)
{
    WaitForSingleObject((HANDLE)event, INFINITE);
}

static void SetWakeEvent(void *event)
{
    SetEvent((HANDLE)event);
}

static void YieldProcessorTime(void)
{
    SwitchToThread();
}

// The worker calls no C run-time function, so a plain CreateThread thread is enough.
static DWORD WINAPI CrcThreadMain(LPVOID parameter)
{
    CrcThread *thread = (CrcThread *)parameter;
    thread->running.store(true, std::memory_order_release);
    RunCrcWorker(&thread->worker);
    return 0;
}

static int UsableProcessorCount(void)
{
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return 1;
    int count = 0;
    for (; processMask != 0; processMask &= processMask - 1) count++;
    return count;
}

// Placement new on calloc'd memory: the library's operator new would bring its exception support along.
CrcThread *StartCrcThread(void)
{
    if (UsableProcessorCount() < 2) return NULL;
    HANDLE wakeEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    void *memory = wakeEvent != NULL ? calloc(1, sizeof(CrcThread)) : NULL;
    CrcThread *thread = NULL;
    if (memory != NULL) {
        CrcWorkerWaits waits = {SleepOnEvent, SetWakeEvent, YieldProcessorTime, wakeEvent};
        thread = new (memory) CrcThread(waits);
        thread->wakeEvent = wakeEvent;
        thread->thread = CreateThread(NULL, CRC_THREAD_STACK_SIZE, CrcThreadMain, thread,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
        if (thread->thread == NULL) {
            thread->~CrcThread();
            thread = NULL;
        }
    }
    // A thread costs about 1 MiB of working set under Wine, taken while it starts. Waiting for it here takes
    // that before the first piece, so it is there from the first entry on, whatever the entry's size.
    while (thread != NULL && !thread->running.load(std::memory_order_acquire)) SwitchToThread();
    if (thread == NULL) {
        free(memory);
        if (wakeEvent != NULL) CloseHandle(wakeEvent);
    }
    return thread;
}

void StopCrcThread(CrcThread *thread)
{
    if (thread == NULL) return;
    AskCrcWorkerToStop(&thread->worker);
    WaitForSingleObject(thread->thread, INFINITE);
    CloseHandle(thread->thread);
    CloseHandle(thread->wakeEvent);
    thread->~CrcThread();
    free(thread);
}

CrcWorker *CrcThreadWorker(CrcThread *thread)
{
    return thread != NULL ? &thread->worker : NULL;
}
