#include "os/os_base.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace moze::os {

std::uint32_t tick_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void sleep_ms(std::uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool sleep_unless_stopped(std::uint32_t ms, const StopFlag *stop) {
    const std::uint32_t start = tick_ms();
    for (;;) {
        if (stopped(stop)) return false;
        const std::uint32_t used = tick_ms() - start;
        if (used >= ms) return true;
        const std::uint32_t left = ms - used;
        sleep_ms(stop && left > kStopSliceMs ? kStopSliceMs : left);
    }
}

bool is_out_of_memory(int code) { return code == ENOMEM; }

int last_error() { return errno; }
void set_last_error(int code) { errno = code; }

namespace {
// glibc answers "Unknown error N" for numbers it has no name for; those get
// EINVAL, as the XSI strerror_r reports them.
bool is_known_errno(int code) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    return strerrorname_np(code) != nullptr;
#else
    char probe[64];
    const char *text = strerror_r(code, probe, sizeof probe);
    return text && std::strncmp(text, "Unknown error", 13) != 0;
#endif
}
}  // namespace

int system_message(int code, int /*language_id*/, char *room, int room_size, int *error) {
    const int saved = errno;
    if (!is_known_errno(code)) {
        *error = EINVAL;
        errno = saved;
        return 0;
    }
    char scratch[256];
    const char *text = strerror_r(code, scratch, sizeof scratch);
    const std::size_t length = std::strlen(text);
    if (room_size <= 0 || length + 1 > static_cast<std::size_t>(room_size)) {
        *error = ERANGE;  // like FormatMessageA's "buffer too small": no partial text
        errno = saved;
        return 0;
    }
    std::memcpy(room, text, length + 1);
    errno = saved;
    return static_cast<int>(length);
}

namespace {
// The locale the C library would pick for messages: LC_ALL, then
// LC_MESSAGES, then LANG, the first that is set and not empty.
const char *message_locale_name() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}
}  // namespace

int user_default_language_id() {
    const char *locale = message_locale_name();
    if (std::strncmp(locale, "zh", 2) == 0) {
        if (std::strncmp(locale, "zh_TW", 5) == 0) return 0x0404;
        if (std::strncmp(locale, "zh_HK", 5) == 0) return 0x0C04;
        if (std::strncmp(locale, "zh_SG", 5) == 0) return 0x1004;
        return 0x0804;
    }
    return 0x0409;
}

}  // namespace moze::os
