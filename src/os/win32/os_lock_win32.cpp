#include "os/os_lock.h"

#include <windows.h>

#include <new>

namespace moze::os {

struct Lock {
    CRITICAL_SECTION section;
};

int lock_create(Lock **out) {
    Lock *lock = new (std::nothrow) Lock;
    if (!lock) return ERROR_NOT_ENOUGH_MEMORY;
    // The high bit makes the system allocate the wait event now; the spin
    // count itself is 0.
    if (!InitializeCriticalSectionAndSpinCount(&lock->section, 0x80000000u)) {
        const int error = static_cast<int>(GetLastError());
        delete lock;
        return error;
    }
    *out = lock;
    return 0;
}

void lock_destroy(Lock *lock) {
    if (!lock) return;
    DeleteCriticalSection(&lock->section);
    delete lock;
}

void lock_enter(Lock *lock) { EnterCriticalSection(&lock->section); }
void lock_leave(Lock *lock) { LeaveCriticalSection(&lock->section); }

}  // namespace moze::os
