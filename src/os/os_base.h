// Time, the thread's last error, system messages and the user's language.
#pragma once

#include <atomic>
#include <cstdint>

namespace moze::os {

// A millisecond tick counter that wraps at 2^32, as GetTickCount does.
std::uint32_t tick_ms();
void sleep_ms(std::uint32_t ms);

// Raised once by a kill from any thread; the transfer waits of this layer
// that are given one look at it at least every kStopSliceMs and end early
// when it is raised, with what they moved so far. Copying copies the state.
class StopFlag {
public:
    StopFlag() = default;
    StopFlag(const StopFlag &other) : raised_(other.raised()) {}
    StopFlag &operator=(const StopFlag &other) {
        raised_.store(other.raised());
        return *this;
    }
    void raise() { raised_.store(true); }
    bool raised() const { return raised_.load(); }

private:
    std::atomic<bool> raised_{false};
};
constexpr std::uint32_t kStopSliceMs = 20;

// True when stop is given and raised.
inline bool stopped(const StopFlag *stop) { return stop && stop->raised(); }

// Sleeps ms, or less when stop is raised meanwhile. False when it was.
bool sleep_unless_stopped(std::uint32_t ms, const StopFlag *stop);

// Whether a system code says that memory ran out (ENOMEM;
// ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY).
bool is_out_of_memory(int code);

// The thread's last system error (GetLastError / errno).
int last_error();
void set_last_error(int code);

// Writes the system's message for a positive error code into room
// (room_size bytes, already zero-filled by the caller). Returns the number
// of characters stored, or 0 with the system's reason in *error.
int system_message(int code, int language_id, char *room, int room_size, int *error);

// The user's default language as a Windows language identifier
// (primary language in the low 10 bits; 4 is Chinese).
int user_default_language_id();

}  // namespace moze::os
