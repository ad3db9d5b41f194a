#include "os/os_file.h"
#include "os/posix/posix_write.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

namespace moze::os {
namespace {

int fd_of(FileHandle file) { return static_cast<int>(file); }

std::uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Waits until fd is ready for events or wait_ms has passed. Returns 1 when
// ready, 0 on time-out, -1 with errno on failure.
int wait_ready(int fd, short events, std::uint32_t wait_ms) {
    const std::uint64_t end = now_ms() + wait_ms;
    for (;;) {
        const std::uint64_t now = now_ms();
        const int left = now >= end ? 0 : static_cast<int>(end - now);
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready >= 0) return ready > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

int file_open(const char *path, bool /*cancelable*/, FileHandle *out) {
    // Every descriptor is non-blocking: the layer above waits with poll, so
    // that no transfer blocks past its deadline.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // This process's alone, as a device opened with share mode 0 is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return would_block(error) ? EBUSY : error;
    }
    *out = fd;
    return 0;
}

int file_create(const char *path, FileHandle *out) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    *out = fd;
    return 0;
}

void file_close(FileHandle file) {
    if (file != kNoFile) ::close(fd_of(file));
}

// Files, FIFOs and device nodes take no COMMTIMEOUTS; the deadlines of the
// layer above bound their transfers.
int file_set_timeouts(FileHandle /*file*/, const CommTimeouts & /*timeouts*/) { return ENOTSUP; }

int file_write(FileHandle file, const void *data, std::uint32_t count, std::uint32_t *moved, std::uint32_t wait_ms,
               const StopFlag *stop) {
    return write_within(fd_of(file), data, count, moved, wait_ms, stop);
}

bool file_write_tries_first() { return true; }

ThreadRef thread_ref_open() { return kNoThread; }
void thread_ref_close(ThreadRef) {}
bool sync_transfer_cancel(ThreadRef) { return false; }

int file_read(FileHandle file, void *data, std::uint32_t count, std::uint32_t *moved) {
    *moved = 0;
    for (;;) {
        const ssize_t n = ::read(fd_of(file), data, count);
        if (n >= 0) {
            *moved = static_cast<std::uint32_t>(n);
            return 0;
        }
        if (errno == EINTR) continue;
        if (would_block(errno)) return 0;
        return errno;
    }
}

// A device that cannot say whether data waits (a parallel port without a
// reverse channel, a terminal whose far end has gone) reports an I/O error
// or an invalid request; both mean "nothing to read now".
bool file_error_is_no_data(int code) { return code == EIO || code == EINVAL; }

struct FileRequest {
    int fd = -1;
    bool writing = false;
    void *data = nullptr;
    std::uint32_t count = 0;
    std::uint32_t moved = 0;
    bool done = true;
    std::atomic<bool> cancel{false};
};

int file_request_create(FileRequest **out) {
    FileRequest *request = new (std::nothrow) FileRequest;
    if (!request) return ENOMEM;
    *out = request;
    return 0;
}

void file_request_destroy(FileRequest *request) { delete request; }

void file_request_reset(FileRequest *request) {
    request->fd = -1;
    request->data = nullptr;
    request->count = 0;
    request->moved = 0;
    request->done = true;
    request->cancel.store(false);
}

namespace {

// One try at the transfer. 1: finished (moved set); 0: would block;
// -1: failed with errno.
int attempt(FileRequest *r) {
    for (;;) {
        const ssize_t n = r->writing ? ::write(r->fd, r->data, r->count) : ::read(r->fd, r->data, r->count);
        if (n >= 0) {
            r->moved = static_cast<std::uint32_t>(n);
            r->done = true;
            return 1;
        }
        if (errno == EINTR) continue;
        return would_block(errno) ? 0 : -1;
    }
}

int issue(FileHandle file, FileRequest *r, bool writing, void *data, std::uint32_t count, std::uint32_t *moved,
          bool *pending) {
    r->fd = fd_of(file);
    r->writing = writing;
    r->data = data;
    r->count = count;
    r->moved = 0;
    r->done = false;
    *moved = 0;
    *pending = false;
    if (r->cancel.load()) {
        *pending = true;  // the wait finds the cancel
        return 0;
    }
    const int tried = attempt(r);
    if (tried < 0) {
        r->done = true;
        return errno;
    }
    if (tried == 0) {
        *pending = true;
        return 0;
    }
    *moved = r->moved;
    return 0;
}

}  // namespace

int file_request_write(FileHandle file, FileRequest *request, const void *data, std::uint32_t count,
                       std::uint32_t *moved, bool *pending) {
    return issue(file, request, true, const_cast<void *>(data), count, moved, pending);
}

int file_request_read(FileHandle file, FileRequest *request, void *data, std::uint32_t count, std::uint32_t *moved,
                      bool *pending) {
    return issue(file, request, false, data, count, moved, pending);
}

int file_request_wait(FileRequest *r, std::uint32_t timeout_ms, bool *timed_out) {
    *timed_out = false;
    // A cancel from another thread is seen within one slice.
    constexpr std::uint32_t kSliceMs = 10;
    const bool forever = timeout_ms == kWaitForever;
    const std::uint64_t end = now_ms() + (forever ? 0 : timeout_ms);
    while (!r->done) {
        if (r->cancel.load()) {
            r->done = true;  // nothing moved: a transfer here is all or nothing
            break;
        }
        std::uint32_t slice = kSliceMs;
        if (!forever) {
            const std::uint64_t now = now_ms();
            if (now >= end) {
                *timed_out = true;
                return 0;
            }
            if (end - now < slice) slice = static_cast<std::uint32_t>(end - now);
        }
        const int ready = wait_ready(r->fd, r->writing ? POLLOUT : POLLIN, slice);
        if (ready < 0) return errno;
        if (ready == 0) continue;
        if (attempt(r) < 0) {
            // Finished with a failure: it moved nothing.
            r->moved = 0;
            r->done = true;
        }
    }
    return 0;
}

void file_request_cancel(FileHandle /*file*/, FileRequest *request) { request->cancel.store(true); }

std::uint32_t file_request_moved(const FileRequest *request) { return request->moved; }

}  // namespace moze::os
