#include "io/live_handles.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace moze {
namespace {

struct LiveEntry {
    const void *handle;  // null: a free slot
    HandleKind kind;
    bool owned;
};

// Every call on a handle looks it up, so the set is a flat table: open
// addressing with linear probing, a power-of-two size kept at most half
// full, and deletion by shifting the run back (no tombstones to skip).
class LiveSet {
public:
    LiveEntry *find(const void *handle) {
        if (count_ == 0) return nullptr;
        for (std::size_t i = home(handle);; i = next(i)) {
            LiveEntry &entry = slots_[i];
            if (entry.handle == handle) return &entry;
            if (entry.handle == nullptr) return nullptr;
        }
    }

    // Adds or replaces; throws std::bad_alloc with the set unchanged.
    void put(const void *handle, HandleKind kind) {
        if (LiveEntry *entry = find(handle)) {
            *entry = LiveEntry{handle, kind, false};
            return;
        }
        if ((count_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = home(handle);
        while (slots_[i].handle != nullptr) i = next(i);
        slots_[i] = LiveEntry{handle, kind, false};
        ++count_;
    }

    void erase(const void *handle) {
        LiveEntry *entry = find(handle);
        if (entry == nullptr) return;
        std::size_t hole = static_cast<std::size_t>(entry - slots_.data());
        // Moves each later entry of the run into the hole when its home lies
        // at or before the hole, so every entry stays reachable from its home.
        for (std::size_t i = next(hole); slots_[i].handle != nullptr; i = next(i)) {
            const std::size_t want = home(slots_[i].handle);
            const bool home_at_or_before_hole = ((i - want) & mask()) >= ((i - hole) & mask());
            if (home_at_or_before_hole) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = LiveEntry{nullptr, HandleKind::printer, false};
        --count_;
    }

private:
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t next(std::size_t i) const { return (i + 1) & mask(); }
    std::size_t home(const void *handle) const {
        // Fibonacci hashing of the address: records are aligned, so the low
        // bits alone would crowd the table.
        const std::uint64_t bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }

    void grow() {
        std::vector<LiveEntry> old(slots_.empty() ? 16 : slots_.size() * 2,
                                   LiveEntry{nullptr, HandleKind::printer, false});
        old.swap(slots_);
        count_ = 0;
        for (const LiveEntry &entry : old) {
            if (entry.handle == nullptr) continue;
            std::size_t i = home(entry.handle);
            while (slots_[i].handle != nullptr) i = next(i);
            slots_[i] = entry;
            ++count_;
        }
    }

    std::vector<LiveEntry> slots_;
    std::size_t count_ = 0;
};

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
        live_set().put(handle, kind);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void remove_live_handle(const void *handle) { live_set().erase(handle); }

bool is_live_handle(const void *handle, HandleKind kind) {
    if (handle == nullptr) return false;
    const LiveEntry *found = live_set().find(handle);
    return found != nullptr && found->kind == kind;
}

void set_handle_owned(const void *handle, bool owned) {
    if (LiveEntry *found = live_set().find(handle)) found->owned = owned;
}

bool is_owned_handle(const void *handle) {
    const LiveEntry *found = live_set().find(handle);
    return found != nullptr && found->owned;
}

bool handle_is_live(const void *handle, HandleKind kind) {
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> guard(library_lock());
    return is_live_handle(handle, kind);
}

}  // namespace moze
