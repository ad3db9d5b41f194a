/*
 * Plays the device behind a path: it creates a named pipe or FIFO and collects what is written to
 * it, on demand or from a background thread. Each platform supplies its own setup, read_now, send
 * and pause_ms, and the shared code at the end is built on those. It needs read_now to return 0
 * instead of waiting when nothing has arrived. One mutex covers both the reading and the collected
 * bytes, so they stay in order of arrival. Setup can fail quietly, so ok() must be checked before
 * use.
 */
#include "support/far_end.h"

#include <cerrno>
#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace moze::test {

#ifdef _WIN32

namespace {
std::atomic<unsigned> g_pipes{0};
HANDLE h(std::intptr_t v) { return reinterpret_cast<HANDLE>(v); }
}  // namespace

FarEnd::FarEnd() {
    // The process id separates test programs running at once, and the counter separates several
    // objects within one program.
    path_ = "\\\\.\\pipe\\moze-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(g_pipes++);
    // Byte mode with 4 KiB queues: a larger write waits until it is read.
    const HANDLE server = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) return;
    reader_ = reinterpret_cast<std::intptr_t>(server);
    // The pipe is duplex, so one handle serves both directions and the destructor closes it once.
    writer_ = reader_;
    ok_ = true;
}

FarEnd::~FarEnd() {
    // The background thread reads through this handle, so it must be joined before the handle is
    // closed.
    stop_reading();
    if (ok_) CloseHandle(h(reader_));
}

std::size_t FarEnd::read_now(unsigned char *room, std::size_t max) {
    DWORD available = 0;
    // ReadFile on this waiting pipe would block when empty, so the read is made only after a peek,
    // and for no more than has arrived.
    if (!PeekNamedPipe(h(reader_), nullptr, 0, nullptr, &available, nullptr) || available == 0) return 0;
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(available < max ? available : max);
    if (!ReadFile(h(reader_), room, ask, &n, nullptr)) return 0;
    return n;
}

bool FarEnd::send(const void *data, std::size_t count) {
    DWORD n = 0;
    return WriteFile(h(writer_), data, static_cast<DWORD>(count), &n, nullptr) && n == count;
}

namespace {
void pause_ms(unsigned ms) { Sleep(ms); }
}  // namespace

int no_data_error_code() { return ERROR_INVALID_FUNCTION; }

#else

FarEnd::FarEnd() {
    path_ = dir_.path("fifo");
    if (mkfifo(path_.c_str(), 0600) != 0) return;
    // The read end must come first: a non-blocking open for writing fails on a FIFO that has no
    // reader.
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ok_ = reader_ >= 0 && writer_ >= 0;
}

FarEnd::~FarEnd() {
    stop_reading();
    if (reader_ >= 0) ::close(static_cast<int>(reader_));
    if (writer_ >= 0) ::close(static_cast<int>(writer_));
}

std::size_t FarEnd::read_now(unsigned char *room, std::size_t max) {
    const ssize_t n = ::read(static_cast<int>(reader_), room, max);
    // No data, end of file and errors all become 0, which callers take as nothing to read now.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool FarEnd::send(const void *data, std::size_t count) {
    return ::write(static_cast<int>(writer_), data, count) == static_cast<ssize_t>(count);
}

namespace {
void pause_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

int no_data_error_code() { return EIO; }

#endif

std::vector<unsigned char> FarEnd::take() {
    unsigned char room[65536];
    // Held across the whole drain, so the background reader cannot take a later chunk between two
    // of these reads and upset the order.
    std::lock_guard<std::mutex> guard(lock_);
    for (;;) {
        const std::size_t n = read_now(room, sizeof room);
        if (n == 0) break;
        got_.insert(got_.end(), room, room + n);
    }
    std::vector<unsigned char> all;
    all.swap(got_);
    return all;
}

// Polls every 10 ms, looking before it checks the limit, so a timeout of 0 still gets one look.
// With 25 it looks at 0, 10, 20 and 30, then gives up.
bool FarEnd::wait_read(std::size_t count, unsigned timeout_ms) {
    for (unsigned waited = 0;; waited += 10) {
        {
            // The inner scope frees the lock before the pause; otherwise the reader could add
            // nothing during the wait.
            std::lock_guard<std::mutex> guard(lock_);
            if (got_.size() >= count) return true;
        }
        if (waited >= timeout_ms) return false;
        pause_ms(10);
    }
}

void FarEnd::start_reading(std::size_t chunk, unsigned pause) {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier reader is
    // joined first.
    stop_reading();
    run_ = true;
    thread_ = std::thread([this, chunk, pause] {
        std::vector<unsigned char> room(chunk);
        while (run_) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                const std::size_t n = read_now(room.data(), chunk);
                got_.insert(got_.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n));
            }
            pause_ms(pause);
        }
    });
}

void FarEnd::stop_reading() {
    // The flag must fall before the join, or the loop would never end. The join can last about one
    // pause.
    run_ = false;
    if (thread_.joinable()) thread_.join();
}

}  // namespace moze::test
