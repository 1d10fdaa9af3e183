// The CRC worker on a Win32 thread of its own, asleep on an event between entries.
#ifndef CRC_THREAD_H
#define CRC_THREAD_H

#include "entry_stream.h"

struct CrcThread;

// NULL where a second thread would not help (the program may use one processor only) or cannot be made;
// streaming then takes the CRC itself.
CrcThread *StartCrcThread(void);
// Ends the thread and frees it; only between two StreamEntry calls. NULL is allowed.
void StopCrcThread(CrcThread *thread);
// The worker to give StreamEntry; NULL for NULL.
CrcWorker *CrcThreadWorker(CrcThread *thread);

#endif
