// The handles the library has handed out and not yet taken back, by kind.
// A handle is checked by looking its address up here, never by reading the
// memory it points to: a destroyed handle's memory may already be freed or
// in use for something else.
#pragma once

#include <mutex>

namespace moze {

enum class HandleKind { printer, port };

// The library's one lock over the set of live handles (and what the printer
// layer keeps beside it: who is inside a call on a printer).
std::mutex &library_lock();

// The caller holds library_lock() for all of these.
// Adds a handle: true, or false without memory.
bool add_live_handle(const void *handle, HandleKind kind);
void remove_live_handle(const void *handle);
bool is_live_handle(const void *handle, HandleKind kind);
// A handle that something else owns (a printer's port) is live for every
// call but its destroy, which is the owner's.
void set_handle_owned(const void *handle, bool owned);
bool is_owned_handle(const void *handle);

// Looks a handle up, taking the lock for the look-up alone.
bool handle_is_live(const void *handle, HandleKind kind);

}  // namespace moze
