// The far end of a device path for tests: a FIFO on POSIX, the server end
// of a named pipe (\\.\pipe\...) on Windows. The library opens path(); the
// test reads what the library wrote and sends what the library shall read.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace moze::test {

class FarEnd {
public:
    FarEnd();
    ~FarEnd();
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;

    bool ok() const { return ok_; }
    const std::string &path() const { return path_; }

    // Reads what has arrived without waiting, and returns it together with
    // what the background reader took before.
    std::vector<unsigned char> take();
    // Sends bytes for the library to read. False if they did not all go.
    bool send(const void *data, std::size_t count);

    // A background reader that takes at most chunk bytes every pause_ms, to
    // play a slow printer. stop_reading() ends it.
    void start_reading(std::size_t chunk, unsigned pause_ms);
    void stop_reading();
    // Waits until the background reader holds at least count bytes; false
    // when timeout_ms pass first.
    bool wait_read(std::size_t count, unsigned timeout_ms);

private:
    std::size_t read_now(unsigned char *room, std::size_t max);

    TempDir dir_;
    std::string path_;
    bool ok_ = false;
    std::intptr_t reader_ = -1;  // fd or HANDLE value
    std::intptr_t writer_ = -1;
    std::mutex lock_;
    std::vector<unsigned char> got_;
    std::atomic<bool> run_{false};
    std::thread thread_;
};

// A system error code that the device layer takes for "no data now".
int no_data_error_code();

}  // namespace moze::test
