#include "io/io_module.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_port.h"
#include "os/os.h"

namespace moze {
namespace {

// Creation and destruction of ports may happen in several threads; the
// reference count is guarded so that the lock is made and deleted once.
std::mutex g_module_guard;
int g_references = 0;
os::Lock *g_lock = nullptr;

// The flag lets every operation skip the trace without a lock while
// tracing is off; the stream itself is used under the guard.
std::atomic<bool> g_tracing{false};
std::mutex g_trace_guard;
std::FILE *g_trace = nullptr;

void trace_line(const char *text) {
    std::fputs(text, g_trace);
    std::fflush(g_trace);
}

}  // namespace

int io_module_init() {
    std::lock_guard<std::mutex> guard(g_module_guard);
    if (!g_lock) {
        os::Lock *lock = nullptr;
        const int error = os::lock_create(&lock);
        if (error != 0) return os::is_out_of_memory(error) ? MOZE_ERR_NO_MEMORY : error;
        g_lock = lock;
    }
    ++g_references;
    return 0;
}

void io_module_exit() {
    std::lock_guard<std::mutex> guard(g_module_guard);
    if (g_references <= 0) return;
    if (--g_references == 0) {
        os::lock_destroy(g_lock);
        g_lock = nullptr;
    }
}

int io_module_references() {
    std::lock_guard<std::mutex> guard(g_module_guard);
    return g_references;
}

bool io_module_has_lock() {
    std::lock_guard<std::mutex> guard(g_module_guard);
    return g_lock != nullptr;
}

void io_lock() {
    if (g_lock) os::lock_enter(g_lock);
}

void io_unlock() {
    if (g_lock) os::lock_leave(g_lock);
}

bool read_locked(const bool &flag) {
    io_lock();
    const bool value = flag;
    io_unlock();
    return value;
}

namespace {

// Runs write with the trace file held, while tracing is on. Off, it costs
// one atomic load.
template <typename Write>
void traced_write(Write write) {
    if (!g_tracing.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(g_trace_guard);
    if (g_trace) write();
}

}  // namespace

bool tracing() { return g_tracing.load(std::memory_order_acquire); }

void trace_enter(const char *operation) {
    traced_write([&] {
        char line[128];
        std::snprintf(line, sizeof line, "+%s\r\n", operation);
        trace_line(line);
    });
}

void trace_exit(const char *operation, int result) {
    traced_write([&] {
        char line[160];
        const bool ok = result == 0;
        std::snprintf(line, sizeof line, "-%s %s(%d)%s\r\n", operation, ok ? "SUCCESS" : "FAIL", result,
                      ok ? "." : "!");
        trace_line(line);
    });
}

void trace_dump(const unsigned char *data, int count) {
    traced_write([&] {
        const int n = data && count > 0 ? count : 0;
        std::fprintf(g_trace, "[DUMP(%d):", n);
        for (int i = 0; i < n; ++i) std::fprintf(g_trace, "0x%02x ", data[i]);
        trace_line("].\r\n");
    });
}

}  // namespace moze

MOZE_API(int) moze_io_set_trace_file(const char *path) {
    std::lock_guard<std::mutex> guard(moze::g_trace_guard);
    if (moze::g_trace) {
        moze::g_tracing.store(false, std::memory_order_release);
        std::fclose(moze::g_trace);
        moze::g_trace = nullptr;
    }
    if (!path || !*path) return 0;
    moze::os::set_last_error(0);
    // Binary: the lines carry their own CR LF on every system.
    moze::g_trace = std::fopen(path, "ab");
    if (!moze::g_trace) {
        const int error = moze::os::last_error();
        return error > 0 ? error : MOZE_ERR_PARAMETER;
    }
    moze::g_tracing.store(true, std::memory_order_release);
    return 0;
}
