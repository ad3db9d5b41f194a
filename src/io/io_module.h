// The port library's one shared lock, made with the first port and deleted
// with the last, and its optional trace stream.
#pragma once

namespace moze {

// Adds a reference to the shared lock, making it on the first one. 0, -9
// when memory ran out, or the system's code when it cannot be made (no
// reference is added then).
int io_module_init();
// Drops a reference; the last one deletes the lock.
void io_module_exit();
// References held now (one per port object), and whether the lock exists.
int io_module_references();
bool io_module_has_lock();

// The shared lock, which guards the backends' kill flags. Without a lock
// (no port exists) these do nothing.
void io_lock();
void io_unlock();

// A flag that another thread may set (a kill), read under the shared lock.
bool read_locked(const bool &flag);

// Trace: every port operation writes an entry and an exit line while a
// trace file is set (moze_io_set_trace_file). Each does nothing otherwise.
bool tracing();
void trace_enter(const char *operation);
void trace_exit(const char *operation, int result);
void trace_dump(const unsigned char *data, int count);

}  // namespace moze
