// Device files: open by path (exclusive, read/write, synchronous or
// cancelable), close, plain transfers, and cancelable requests that are
// waited for with a timeout and cancelled when it passes.
// Windows: CreateFileA, ReadFile/WriteFile, overlapped requests with an
// event, CancelIoEx, SetCommTimeouts. POSIX: open with an exclusive flock,
// non-blocking descriptors, poll with deadlines standing in for the wait and
// the cancel, and the serial layer's timeouts for terminals.
#pragma once

#include <cstdint>

#include "os/os_base.h"

namespace moze::os {

// An open device file as the system knows it: the HANDLE value on Windows,
// the file descriptor on POSIX. The same value a serial line is known by
// (SerialHandle), so the serial layer can work on it.
using FileHandle = std::intptr_t;

// "No file": never the value of an open file on either system.
constexpr FileHandle kNoFile = -1;

// Opens an existing path for reading and writing, for this process alone
// (share mode 0 / an exclusive flock: a second open fails with the system's
// "busy" or sharing-violation code). A cancelable file is transferred with
// file_request_* only. Returns 0 and the handle, or the system's code.
int file_open(const char *path, bool cancelable, FileHandle *out);

// Creates the path, or truncates an existing file, for writing. Returns 0
// and the handle, or the system's code.
int file_create(const char *path, FileHandle *out);

void file_close(FileHandle file);

// The five COMMTIMEOUTS timeouts in milliseconds, for device files and
// serial lines alike; 0 means "not used" for a pair, as on Windows. A read
// ends when its count has arrived, when the total limit
// (read_multiplier x count + read_constant) has passed, or when
// read_interval has passed after a byte without a further one. A read
// interval of 0xFFFFFFFF with both totals 0 returns at once with what has
// arrived. A write ends when all is sent or after
// write_multiplier x count + write_constant. Timeouts end a transfer
// successfully with the bytes moved so far.
struct CommTimeouts {
    std::uint32_t read_interval = 0;
    std::uint32_t read_multiplier = 0;
    std::uint32_t read_constant = 0;
    std::uint32_t write_multiplier = 0;
    std::uint32_t write_constant = 0;
};

// Applies the timeouts to a handle that takes them (a serial or parallel
// port). Returns the system's code when the handle takes none; callers may
// ignore it.
int file_set_timeouts(FileHandle file, const CommTimeouts &timeouts);

// Synchronous transfers on a file opened without cancelable. *moved is
// always set.
// - write: Windows blocks as the handle's own timeouts allow (wait_ms and
//   stop are not used: another thread ends the request with
//   sync_transfer_cancel). POSIX writes what the file takes within wait_ms,
//   or until stop is raised; 0 bytes without error when nothing could be
//   written in time.
// - read: what the file has at once; 0 bytes without error when it has
//   nothing (POSIX: no data yet or end of file). A terminal follows its
//   serial timeouts.
int file_write(FileHandle file, const void *data, std::uint32_t count, std::uint32_t *moved, std::uint32_t wait_ms,
               const StopFlag *stop);
// Whether file_write tries the transfer before it waits and waits at most
// wait_ms (POSIX), so that a write of wait 0 never waits; false where it
// blocks as the handle does (Windows).
bool file_write_tries_first();
int file_read(FileHandle file, void *data, std::uint32_t count, std::uint32_t *moved);

// A thread that runs synchronous transfers, so that another thread can
// cancel the one in flight (Windows: a thread handle and
// CancelSynchronousIo). POSIX transfers never block past their wait and
// the stop flag, so there this is always kNoThread.
using ThreadRef = std::intptr_t;
constexpr ThreadRef kNoThread = 0;
// The calling thread, or kNoThread where none is needed or none can be had.
ThreadRef thread_ref_open();
void thread_ref_close(ThreadRef thread);
// Cancels the synchronous transfer the thread runs now; false when it runs
// none (yet). The cancelled request fails with the system's "aborted" code.
bool sync_transfer_cancel(ThreadRef thread);

// Was this failed read a device saying "no data" rather than a fault
// (Windows: ERROR_IO_DEVICE, ERROR_INVALID_FUNCTION)?
bool file_error_is_no_data(int code);

// A cancelable request: the event and request record of one transfer on a
// cancelable file. One request is in flight at a time per record.
struct FileRequest;

// Makes a record with a non-signalled manual-reset event. Returns 0, or
// the system's code (nothing is made then).
int file_request_create(FileRequest **out);
void file_request_destroy(FileRequest *request);

// Clears the record (byte count, completion, event, a cancel asked for)
// for the next transfer. Call it only while no other thread can cancel the
// record.
void file_request_reset(FileRequest *request);

// Issues a transfer. Returns 0 with *pending false and *moved set when it
// finished at once; 0 with *pending true when it runs on (wait for it);
// else the system's code.
int file_request_write(FileHandle file, FileRequest *request, const void *data, std::uint32_t count,
                       std::uint32_t *moved, bool *pending);
int file_request_read(FileHandle file, FileRequest *request, void *data, std::uint32_t count, std::uint32_t *moved,
                      bool *pending);

constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

// Waits for a pending request to finish, at most timeout_ms (kWaitForever:
// no limit). Returns 0 when it finished (or was cancelled and the cancel
// has completed), with *timed_out false; 0 with *timed_out true when the
// time passed first; else the system's code.
int file_request_wait(FileRequest *request, std::uint32_t timeout_ms, bool *timed_out);

// Cancels the request if it is in flight; may be called from any thread.
// The request still has to be waited for before its buffer is touched.
void file_request_cancel(FileHandle file, FileRequest *request);

// The bytes a finished (or cancelled) request moved.
std::uint32_t file_request_moved(const FileRequest *request);

}  // namespace moze::os
