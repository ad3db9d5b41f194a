/*
 * Runs files and devices through Win32 handles, in two ways. Blocking calls go through file_read
 * and file_write, and another thread can break into them with sync_transfer_cancel on a ThreadRef
 * the working thread opened. On a handle opened cancelable, a FileRequest carries one overlapped
 * transfer: reset it, issue a read or write, wait if that is pending, then ask for the count.
 * Functions that return int give 0 or the system's error code.
 */
#include "os/os_file.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace moze::os {
namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle file_of(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }
int last() { return static_cast<int>(GetLastError()); }

}  // namespace

int file_open(const char *path, bool cancelable, FileHandle *out) {
    // Share mode 0 keeps others from opening the path while the handle is open; OPEN_EXISTING
    // makes a missing path an error.
    const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 cancelable ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last();
    *out = file_of(h);
    return 0;
}

int file_create(const char *path, FileHandle *out) {
    // Others may read the capture while it is written.
    const HANDLE h =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last();
    *out = file_of(h);
    return 0;
}

void file_close(FileHandle file) {
    if (file != kNoFile) CloseHandle(handle_of(file));
}

int file_set_timeouts(FileHandle file, const CommTimeouts &timeouts) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = timeouts.read_interval;
    t.ReadTotalTimeoutMultiplier = timeouts.read_multiplier;
    t.ReadTotalTimeoutConstant = timeouts.read_constant;
    t.WriteTotalTimeoutMultiplier = timeouts.write_multiplier;
    t.WriteTotalTimeoutConstant = timeouts.write_constant;
    return SetCommTimeouts(handle_of(file), &t) ? 0 : last();
}

// The wait and stop arguments have no effect here: a device's write is bounded by what
// file_set_timeouts set.
int file_write(FileHandle file, const void *data, std::uint32_t count, std::uint32_t *moved, std::uint32_t /*wait_ms*/,
               const StopFlag * /*stop*/) {
    DWORD n = 0;
    const BOOL ok = WriteFile(handle_of(file), data, count, &n, nullptr);
    *moved = n;
    return ok ? 0 : last();
}

bool file_write_tries_first() { return false; }

int file_read(FileHandle file, void *data, std::uint32_t count, std::uint32_t *moved) {
    DWORD n = 0;
    const BOOL ok = ReadFile(handle_of(file), data, count, &n, nullptr);
    *moved = n;
    if (ok) return 0;
    const int error = last();
    // The end of a file or of a pipe's data is no failure: nothing to read.
    if (error == ERROR_HANDLE_EOF) return 0;
    return error;
}

ThreadRef thread_ref_open() {
    HANDLE thread = nullptr;
    // The pseudo handle means "the caller" in every thread: a real one is
    // needed for another thread to name this one.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return kNoThread;
    }
    return reinterpret_cast<ThreadRef>(thread);
}

void thread_ref_close(ThreadRef thread) {
    if (thread != kNoThread) CloseHandle(reinterpret_cast<HANDLE>(thread));
}

bool sync_transfer_cancel(ThreadRef thread) {
    // False also when the thread was in no blocking call: CancelSynchronousIo then finds nothing
    // to cancel, and the request is not remembered for the next call.
    return thread != kNoThread && CancelSynchronousIo(reinterpret_cast<HANDLE>(thread)) != 0;
}

bool file_error_is_no_data(int code) { return code == ERROR_IO_DEVICE || code == ERROR_INVALID_FUNCTION; }

// One overlapped transfer. The system writes into overlapped until the transfer ends, so the
// object must stay alive and at its address till then. cancel is atomic because the cancelling
// thread and the issuing thread both touch it.
struct FileRequest {
    OVERLAPPED overlapped;
    HANDLE event;
    std::atomic<bool> cancel;
};

int file_request_create(FileRequest **out) {
    FileRequest *request = new (std::nothrow) FileRequest;
    if (!request) return ERROR_NOT_ENOUGH_MEMORY;
    // Manual reset: the event stays signalled after a wait has seen it, until file_request_reset
    // or the next issue clears it.
    request->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!request->event) {
        const int error = last();
        delete request;
        return error;
    }
    request->overlapped = OVERLAPPED{};
    request->overlapped.hEvent = request->event;
    request->cancel.store(false);
    *out = request;
    return 0;
}

void file_request_destroy(FileRequest *request) {
    if (!request) return;
    CloseHandle(request->event);
    delete request;
}

// Makes the request ready for another transfer. It also drops an earlier cancel, so it must come
// before the point from which a new cancel should count, and not while a transfer is in flight.
void file_request_reset(FileRequest *request) {
    request->overlapped = OVERLAPPED{};
    request->overlapped.hEvent = request->event;
    ResetEvent(request->event);
    request->cancel.store(false);
}

namespace {

int finish_issue(FileHandle file, FileRequest *request, BOOL ok, std::uint32_t *moved, bool *pending) {
    *pending = false;
    // Done at once: InternalHigh already holds the byte count, and *pending stays false, so there
    // is no wait to make.
    if (ok) {
        *moved = static_cast<std::uint32_t>(request->overlapped.InternalHigh);
        return 0;
    }
    const int error = last();
    if (error != ERROR_IO_PENDING) return error;
    *pending = true;
    // A cancel asked for before the request was in flight found nothing to
    // cancel; it is carried out now.
    if (request->cancel.load()) CancelIoEx(handle_of(file), &request->overlapped);
    return 0;
}

}  // namespace

int file_request_write(FileHandle file, FileRequest *request, const void *data, std::uint32_t count,
                       std::uint32_t *moved, bool *pending) {
    *moved = 0;
    const BOOL ok = WriteFile(handle_of(file), data, count, nullptr, &request->overlapped);
    return finish_issue(file, request, ok, moved, pending);
}

int file_request_read(FileHandle file, FileRequest *request, void *data, std::uint32_t count, std::uint32_t *moved,
                      bool *pending) {
    *moved = 0;
    const BOOL ok = ReadFile(handle_of(file), data, count, nullptr, &request->overlapped);
    return finish_issue(file, request, ok, moved, pending);
}

int file_request_wait(FileRequest *request, std::uint32_t timeout_ms, bool *timed_out) {
    *timed_out = false;
    const DWORD wait = WaitForSingleObject(request->event, timeout_ms == kWaitForever ? INFINITE : timeout_ms);
    if (wait == WAIT_OBJECT_0) return 0;
    if (wait == WAIT_TIMEOUT) {
        *timed_out = true;
        return 0;
    }
    return last();
}

// CancelIoEx, not CancelIo: it cancels this one request, and from any
// thread (CancelIo reaches only the calling thread's requests).
void file_request_cancel(FileHandle file, FileRequest *request) {
    // The flag goes up before the cancel call. If the transfer is issued in between or later,
    // finish_issue sees the flag; if it was already in flight, CancelIoEx finds it. In the other
    // order a transfer issued between the two steps could miss both.
    request->cancel.store(true);
    CancelIoEx(handle_of(file), &request->overlapped);
}

// Holds the final count once file_request_wait has reported the end; before that the value is not
// settled.
std::uint32_t file_request_moved(const FileRequest *request) {
    return static_cast<std::uint32_t>(request->overlapped.InternalHigh);
}

}  // namespace moze::os
