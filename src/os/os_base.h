// Time, the thread's last error, system messages and the user's language.
#pragma once

#include <cstdint>

namespace moze::os {

// A millisecond tick counter that wraps at 2^32, as GetTickCount does.
std::uint32_t tick_ms();
void sleep_ms(std::uint32_t ms);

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
