#include "io/live_handles.h"

#include <new>
#include <unordered_map>

namespace moze {
namespace {

struct LiveEntry {
    HandleKind kind;
    bool owned;
};
using LiveSet = std::unordered_map<const void *, LiveEntry>;

// Made on first use and never destroyed, so that a handle released from a
// static destructor at exit still finds its set.
LiveSet &live_set() {
    static LiveSet *set = new LiveSet;
    return *set;
}

}  // namespace

std::mutex &library_lock() {
    static std::mutex *lock = new std::mutex;
    return *lock;
}

bool add_live_handle(const void *handle, HandleKind kind) {
    try {
        live_set()[handle] = LiveEntry{kind, false};
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void remove_live_handle(const void *handle) { live_set().erase(handle); }

bool is_live_handle(const void *handle, HandleKind kind) {
    if (handle == nullptr) return false;
    const LiveSet &set = live_set();
    const auto found = set.find(handle);
    return found != set.end() && found->second.kind == kind;
}

void set_handle_owned(const void *handle, bool owned) {
    const auto found = live_set().find(handle);
    if (found != live_set().end()) found->second.owned = owned;
}

bool is_owned_handle(const void *handle) {
    const auto found = live_set().find(handle);
    return found != live_set().end() && found->second.owned;
}

bool handle_is_live(const void *handle, HandleKind kind) {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> guard(library_lock());
    return is_live_handle(handle, kind);
}

}  // namespace moze
