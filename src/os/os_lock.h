// One lock: a critical section on Windows, a mutex on POSIX.
#pragma once

namespace moze::os {

struct Lock;

// Makes a lock. Windows allocates its wait event at once, so entering never
// fails later for want of memory. Returns 0, or the system's code (nothing
// is made then).
int lock_create(Lock **out);
void lock_destroy(Lock *lock);
void lock_enter(Lock *lock);
void lock_leave(Lock *lock);

}  // namespace moze::os
