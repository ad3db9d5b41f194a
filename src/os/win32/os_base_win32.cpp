/*
 * Maps the clock, sleep and error primitives onto the Win32 API; sleep_unless_stopped sleeps in
 * slices so that a raised stop is noticed between them.
 */
#include "os/os_base.h"

#include <windows.h>

namespace moze::os {

std::uint32_t tick_ms() { return GetTickCount(); }
void sleep_ms(std::uint32_t ms) { Sleep(ms); }

bool sleep_unless_stopped(std::uint32_t ms, const StopFlag *stop) {
    const std::uint32_t start = tick_ms();
    for (;;) {
        if (stopped(stop)) return false;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, 32 ms.
        const std::uint32_t used = tick_ms() - start;
        if (used >= ms) return true;
        const std::uint32_t left = ms - used;
        sleep_ms(stop && left > kStopSliceMs ? kStopSliceMs : left);
    }
}

bool is_out_of_memory(int code) { return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY; }

int last_error() { return static_cast<int>(GetLastError()); }
void set_last_error(int code) { SetLastError(static_cast<DWORD>(code)); }

int system_message(int code, int language_id, char *room, int room_size, int *error) {
    SetLastError(0);
    // System texts may hold inserts such as %1; no arguments are passed, so they are left
    // unexpanded. A count of 0 means failure, the one case in which *error is written.
    const DWORD count = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                       static_cast<DWORD>(code), static_cast<DWORD>((language_id | 0x400) & 0xFFFF),
                                       room, static_cast<DWORD>(room_size), nullptr);
    if (count == 0) *error = static_cast<int>(GetLastError());
    return static_cast<int>(count);
}

int user_default_language_id() { return GetUserDefaultLangID(); }

}  // namespace moze::os
