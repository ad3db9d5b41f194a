/*
 * Wraps a default pthread mutex in a heap object: lock_create sets the caller's pointer just when
 * allocation and initialisation both succeed, and a lock must be left by the thread that entered
 * it before lock_destroy frees it.
 */
#include "os/os_lock.h"

#include <pthread.h>

#include <cerrno>
#include <new>

namespace moze::os {

struct Lock {
    pthread_mutex_t mutex;
};

int lock_create(Lock **out) {
    Lock *lock = new (std::nothrow) Lock;
    if (!lock) return ENOMEM;
    const int error = pthread_mutex_init(&lock->mutex, nullptr);
    if (error != 0) {
        delete lock;
        return error;
    }
    *out = lock;
    return 0;
}

void lock_destroy(Lock *lock) {
    if (!lock) return;
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

void lock_enter(Lock *lock) { pthread_mutex_lock(&lock->mutex); }
void lock_leave(Lock *lock) { pthread_mutex_unlock(&lock->mutex); }

}  // namespace moze::os
