// The device-file layer on real far ends: regular files, FIFOs (POSIX) and
// named pipes (Windows), in both transfer modes. A replaced system call
// appears only where a request's size or a device's error has to be seen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/backends.h"
#include "io/device.h"
#include "io/io_module.h"
#include "support/far_end.h"
#include "support/saved_calls.h"
#include "support/serial_pair.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock isn't moved by changes of the system time. Parts of a millisecond are cut off,
// one reason why the lower bounds below lie a little under the budgets.
long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The values start 7, 38, 69. As 31 is odd, all 256 byte values come before the row repeats, so
// data shifted by 1 to 255 places doesn't compare equal.
std::vector<unsigned char> pattern(size_t n) {
    std::vector<unsigned char> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>((i * 31 + 7) & 0xFF);
    return data;
}

// Puts the device layer's system calls back as they were.
class SavedCalls : public moze::test::SavedCalls<moze::DeviceCalls> {
public:
    // An object of this class must exist before a test changes the table. Its scope puts the calls
    // back even when a failed ASSERT leaves the test early.
    SavedCalls() : moze::test::SavedCalls<moze::DeviceCalls>(moze::device_calls()) {}
};

// The module is started before any device opens and ended after the device is closed. TearDown
// runs before dir_ is destroyed, so the files are no longer open when their directory goes.
class Device : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(moze::io_module_init(), 0); }
    void TearDown() override {
        // Some tests have closed the device already or have not opened it at all, so this close
        // must accept both.
        DEV_CLOSE(&dev_);
        moze::io_module_exit();
    }

    // A device moving bytes by method on path, not yet open.
    void make(const moze::DeviceMethod *method, const std::string &path) {
        // This puts back all defaults, among them the killed flag and the chunk size. Tests that
        // loop rely on it for a fresh start, and whatever they change in dev_ must be changed
        // after this call.
        DevInit(&dev_, method);
        // The device path is what follows the fixed prefix, taken as it stands: a path "/tmp/f"
        // gives two slashes in a row here and comes out as "/tmp/f" again.
        ASSERT_EQ(moze::device_set_uri(&dev_, ("moze:/dev/bus/LPT/" + path).c_str()), 0);
        ASSERT_STREQ(dev_.device_path, path.c_str());
    }
    void open_on(const moze::DeviceMethod *method, const std::string &path) {
        make(method, path);
        ASSERT_EQ(DEV_OPEN(&dev_), 0);
    }
    // A transfer's budget is the count times the multiplier plus the constant. Most tests pass a
    // multiplier of 0, so their limit doesn't depend on the count. The open timeout stays at 2000.
    void set_timeouts(int interval, int read_mult, int read_const, int write_mult, int write_const) {
        ASSERT_EQ(DevSetTimeout(&dev_, moze_io_timeout{interval, read_mult, read_const, write_mult, write_const, 2000}),
                  0);
    }
    std::string existing_file(const char *name, const std::string &contents = "") {
        const std::string path = dir_.path(name);
        // The stream is a temporary that closes at the end of the statement, so the contents are
        // in the file before a device opens it. An existing file of that name is emptied first.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    moze::test::TempDir dir_;
    moze_io_device dev_{};
};

TEST_F(Device, InitSetsTheDefaults) {
    DevInit(&dev_, &moze::kUsbMethod);
    EXPECT_FALSE(dev_.uri_set);
    EXPECT_FALSE(dev_.opened);
    EXPECT_FALSE(dev_.killed);
    EXPECT_EQ(dev_.method, &moze::kUsbMethod);
    EXPECT_EQ(dev_.send_chunk, 4096);
    EXPECT_EQ(dev_.handle, moze::os::kNoFile);
    EXPECT_STREQ(dev_.uri, "");
    EXPECT_STREQ(dev_.device_path, "");
    moze_io_timeout t{};
    // The timeouts can be read and stored without a URI and without an open device.
    EXPECT_EQ(DevGetTimeout(&dev_, &t), 0);
    EXPECT_EQ(t.read_interval, 10);
    EXPECT_EQ(t.read_multiplier, 5);
    EXPECT_EQ(t.read_constant, 2000);
    EXPECT_EQ(t.write_multiplier, 10);
    EXPECT_EQ(t.write_constant, 2000);
    EXPECT_EQ(t.open, 2000);
    // Stored on a closed device too.
    EXPECT_EQ(DevSetTimeout(&dev_, moze_io_timeout{1, 2, 3, 4, 5, 6}), 0);
    EXPECT_EQ(DevGetTimeout(&dev_, &t), 0);
    EXPECT_EQ(t.read_interval + t.read_multiplier + t.read_constant + t.write_multiplier + t.write_constant, 15);
    EXPECT_EQ(t.open, 6);
}

TEST_F(Device, ChecksComeFirstAndLeaveOutCountsAlone) {
    moze_io_device no_uri;
    DevInit(&no_uri, &moze::kDeviceFileMethod);
    moze_io_device closed;
    make(&moze::kDeviceFileMethod, existing_file("f"));
    // The copy has a path but was not opened, so it passes the first two checks and stops at the
    // third. Each state in the table gets one check further: null gives -308, no URI -301, closed
    // -309.
    closed = dev_;
    struct Case {
        moze_io_device *state;
        int expected;
    };
    const Case cases[] = {{nullptr, -308}, {&no_uri, -301}, {&closed, -309}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        unsigned char buffer[4] = {9, 9, 9, 9};
        // 77 here and the 9s in the buffer are marks: a refused call must leave both as they were,
        // not set the count to 0.
        int out = 77;
        EXPECT_EQ(DevKill(c.state), c.expected);
        EXPECT_EQ(DevFlush(c.state), c.expected);
        EXPECT_EQ(DevWrite(c.state, buffer, 0, 4, &out), c.expected);
        EXPECT_EQ(DevRead(c.state, buffer, 0, 4, &out), c.expected);
        EXPECT_EQ(DevReadExist(c.state, buffer, 0, 4, &out), c.expected);
        EXPECT_EQ(out, 77);
        EXPECT_EQ(buffer[0], 9);
    }
    // Opening a null device gives -301, the same as one without a URI, while the transfers above
    // tell the two apart. Closing a null device counts as success.
    EXPECT_EQ(DEV_OPEN(nullptr), -301);
    EXPECT_EQ(DEV_OPEN(&no_uri), -301);
    EXPECT_EQ(DEV_CLOSE(nullptr), 0);
    EXPECT_FALSE(DevIsKilled(nullptr));
}

TEST_F(Device, RefusesWhatWouldReachOutsideTheBuffer) {
    open_on(&moze::kDeviceFileMethod, existing_file("f", "abcdefgh"));
    struct Case {
        const char *what;
        int op;  // 0 write, 1 read, 2 readexist
        bool null_buffer;
        int offset;
        int count;
    };
    // For readexist the last number is the length of the whole buffer, not a count from the
    // offset, so offset 5 in a length of 4 is refused. An offset equal to the length is allowed
    // and just leaves no room.
    const Case cases[] = {
        {"write negative count", 0, false, 0, -1},
        {"write negative offset", 0, false, -1, 2},
        {"write null buffer", 0, true, 0, 2},
        {"read negative count", 1, false, 0, -4},
        {"read negative offset", 1, false, -2, 2},
        {"read null buffer", 1, true, 0, 1},
        {"readexist offset past length", 2, false, 5, 4},
        {"readexist negative length", 2, false, 0, -1},
        {"readexist negative offset", 2, false, -1, 4},
        {"readexist null buffer", 2, true, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char buffer[8];
        std::memset(buffer, 0x5A, sizeof buffer);
        unsigned char *b = c.null_buffer ? nullptr : buffer;
        int out = 77;
        int result = 0;
        if (c.op == 0) result = DevWrite(&dev_, b, c.offset, c.count, &out);
        if (c.op == 1) result = DevRead(&dev_, b, c.offset, c.count, &out);
        if (c.op == 2) result = DevReadExist(&dev_, b, c.offset, c.count, &out);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out, 77);
        for (unsigned char byte : buffer) EXPECT_EQ(byte, 0x5A);
    }
    // Nothing was read from the file by any of them.
    unsigned char first = 0;
    int got = 0;
    // The file position shows whether a refused call read ahead: 'a' must still be the next byte.
    EXPECT_EQ(DevRead(&dev_, &first, 0, 1, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(first, 'a');
}

TEST_F(Device, SecondOpenIsRefusedAndKeepsTheFile) {
    const std::string path = existing_file("f");
    open_on(&moze::kDeviceFileMethod, path);
    const moze::os::FileHandle first = dev_.handle;
    // The refusal comes before anything is opened, so the handle in use is neither replaced nor
    // lost.
    EXPECT_EQ(DEV_OPEN(&dev_), -310);
    EXPECT_EQ(dev_.handle, first);
    EXPECT_TRUE(dev_.opened);
    const unsigned char bytes[] = "still open";
    int written = 0;
    EXPECT_EQ(DevWrite(&dev_, bytes, 0, 10, &written), 0);
    EXPECT_EQ(written, 10);

    // Another device on the same path: the first one has it alone.
    moze_io_device other;
    DevInit(&other, &moze::kDeviceFileMethod);
    ASSERT_EQ(moze::device_set_uri(&other, ("moze:/dev/bus/LPT/" + path).c_str()), 0);
    // Here the system itself refuses, so the code is positive, unlike the library's own negative
    // codes.
    EXPECT_GT(DEV_OPEN(&other), 0);
    EXPECT_FALSE(other.opened);
    EXPECT_EQ(DEV_CLOSE(&dev_), 0);
    EXPECT_EQ(dev_.handle, moze::os::kNoFile);
    EXPECT_EQ(DEV_OPEN(&other), 0);
    DEV_CLOSE(&other);
}

TEST_F(Device, OpeningAMissingPathGivesTheSystemCode) {
    make(&moze::kDeviceFileMethod, dir_.path("missing"));
    EXPECT_EQ(DEV_OPEN(&dev_), 2);  // ENOENT and ERROR_FILE_NOT_FOUND alike
    EXPECT_FALSE(dev_.opened);
}

// Records the size of every request that reaches the system.
std::vector<std::uint32_t> g_sizes;

// It claims the whole request as moved, so the sizes recorded are those the layer chose and not
// the result of partial writes. The list is global because the call table holds plain functions,
// which can't capture one.
int record_write(moze::os::FileHandle, const void *, std::uint32_t count, std::uint32_t *moved, std::uint32_t,
                 const moze::os::StopFlag *) {
    g_sizes.push_back(count);
    *moved = count;
    return 0;
}

// Clearing pending says that the request finished at once, so no wait follows and the recorded
// count is final.
int record_request_write(moze::os::FileHandle, moze::os::FileRequest *, const void *, std::uint32_t count,
                         std::uint32_t *moved, bool *pending) {
    g_sizes.push_back(count);
    *moved = count;
    *pending = false;
    return 0;
}

// Both modes split in the same way: 10000 bytes go out as 4096, 4096 and 1808. An exact multiple
// has no empty request at its end, and a count of 0 makes no request at all.
TEST_F(Device, WritesGoOutInChunks) {
    struct Case {
        bool overlapped;
        int send_chunk;
        int count;
        std::vector<std::uint32_t> sizes;
    };
    const Case cases[] = {
        {false, 4096, 10000, {4096, 4096, 1808}},
        {true, 4096, 10000, {4096, 4096, 1808}},
        {false, 4096, 4096, {4096}},
        {false, 1000, 2500, {1000, 1000, 500}},
        {true, 64, 64, {64}},
        {false, 4096, 0, {}},
    };
    const std::vector<unsigned char> data = pattern(10000);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " in chunks of " << c.send_chunk
                                        << (c.overlapped ? ", overlapped" : ""));
        SavedCalls saved;
        // Both calls are replaced, and the method of the device decides which one is reached. They
        // share one list, so one comparison serves both modes.
        moze::device_calls().file_write = record_write;
        moze::device_calls().request_write = record_request_write;
        g_sizes.clear();
        open_on(c.overlapped ? &moze::kUsbMethod : &moze::kDeviceFileMethod, existing_file("chunks"));
        // This has to follow open_on, whose DevInit sets the chunk back to 4096.
        dev_.send_chunk = c.send_chunk;
        // Starting from -1 shows that the count is stored even when nothing is written.
        int written = -1;
        EXPECT_EQ(DevWrite(&dev_, data.data(), 0, c.count, &written), 0);
        EXPECT_EQ(written, c.count);
        EXPECT_EQ(g_sizes, c.sizes);
        DEV_CLOSE(&dev_);
    }
}

// A device that takes a few bytes per request and then stops taking any.
int g_taken = 0;
// Three requests take 100 bytes each; from then on every request reports success with 0 bytes
// moved. The writer can't learn of the stall from a code, only from its own deadline.
int stingy_write(moze::os::FileHandle, const void *, std::uint32_t count, std::uint32_t *moved, std::uint32_t,
                 const moze::os::StopFlag *) {
    const std::uint32_t n = g_taken < 300 ? (count < 100 ? count : 100) : 0;
    g_taken += static_cast<int>(n);
    *moved = n;
    return 0;
}

int failing_write(moze::os::FileHandle, const void *, std::uint32_t, std::uint32_t *moved, std::uint32_t,
                  const moze::os::StopFlag *) {
    *moved = 0;
    return 5;
}

TEST_F(Device, AStalledWriteEndsWithMinus322AndTheCountSoFar) {
    SavedCalls saved;
    moze::device_calls().file_write = stingy_write;
    open_on(&moze::kDeviceFileMethod, existing_file("stall"));
    // The write budget is 1000 x 0 + 150, so 150 ms in all.
    set_timeouts(10, 5, 2000, 0, 150);
    g_taken = 0;
    const std::vector<unsigned char> data = pattern(1000);
    int written = -1;
    const auto start = Clock::now();
    EXPECT_EQ(DevWrite(&dev_, data.data(), 0, 1000, &written), -322);
    // The bytes taken before the stall are reported along with the error, so a caller can go on
    // from there.
    EXPECT_EQ(written, 300);
    EXPECT_GE(ms_since(start), 140);
    EXPECT_LT(ms_since(start), 3000);

    // A failing request ends the write with the system's code at once.
    moze::device_calls().file_write = failing_write;
    EXPECT_EQ(DevWrite(&dev_, data.data(), 0, 1000, &written), 5);
    // The count starts again with each call; the 300 of the call before must not remain.
    EXPECT_EQ(written, 0);
}

#ifndef _WIN32
// POSIX: a FIFO whose reader has stopped. (A synchronous Windows write to
// such a pipe waits for ever, as the system's own write does.)
TEST_F(Device, SynchronousWriteToAStoppedReaderTimesOut) {
    moze::test::FarEnd far;
    ASSERT_TRUE(far.ok());
    open_on(&moze::kDeviceFileMethod, far.path());
    set_timeouts(10, 5, 2000, 0, 300);
    // The amount has to be more than the far end holds unread. If all of it fitted, the write
    // would end with 0 and not time out.
    const std::vector<unsigned char> data = pattern(400000);
    int written = -1;
    const auto start = Clock::now();
    EXPECT_EQ(DevWrite(&dev_, data.data(), 0, static_cast<int>(data.size()), &written), -322);
    const long long took = ms_since(start);
    EXPECT_GE(took, 280);
    EXPECT_LT(took, 3000);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(data.size()));
    const std::vector<unsigned char> got = far.take();
    // The reported count must be exact: what the far end holds is as long as the count and equal
    // to the start of the data.
    ASSERT_EQ(got.size(), static_cast<size_t>(written));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
}
#endif

TEST_F(Device, OverlappedWriteToAStoppedReaderIsCancelled) {
    moze::test::FarEnd far;
    ASSERT_TRUE(far.ok());
    open_on(&moze::kUsbMethod, far.path());
    set_timeouts(10, 5, 2000, 0, 300);
    const std::vector<unsigned char> data = pattern(400000);
    int written = -1;
    const auto start = Clock::now();
    EXPECT_EQ(DevWrite(&dev_, data.data(), 0, static_cast<int>(data.size()), &written), -322);
    const long long took = ms_since(start);
    EXPECT_GE(took, 280);
    EXPECT_LT(took, 3000);
    // No lower bound is set here, unlike in the synchronous test. A cancelled request may have
    // moved nothing, and the count only has to agree with what the far end received.
    EXPECT_LT(written, static_cast<int>(data.size()));
    const std::vector<unsigned char> got = far.take();
    ASSERT_EQ(got.size(), static_cast<size_t>(written));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
}

// A kill from another thread while a slow reader drains the far end; then
// the flag outlives close and open.
TEST_F(Device, KillEndsARunningWriteWithZeroAndTheCountSoFar) {
    for (bool overlapped : {false, true}) {
        SCOPED_TRACE(overlapped ? "overlapped" : "synchronous");
        moze::test::FarEnd far;
        ASSERT_TRUE(far.ok());
        open_on(overlapped ? &moze::kUsbMethod : &moze::kDeviceFileMethod, far.path());
        // The default timeouts stay in force. At 10 ms a byte even one chunk of 4096 has more than
        // 40 seconds, so an end within 3 seconds with code 0 comes from the kill and not from a
        // deadline.
        far.start_reading(2048, 10);
        const std::vector<unsigned char> data = pattern(400000);
        int written = -1;
        // The writer thread sets result and written, and they are read only after the join.
        int result = -1;
        const auto start = Clock::now();
        std::thread writer([&] { result = DevWrite(&dev_, data.data(), 0, static_cast<int>(data.size()), &written); });
        // Kill once the write is under way, however slowly a loaded machine starts it.
        EXPECT_TRUE(far.wait_read(1, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DevKill(&dev_), 0);
        writer.join();
        const long long took = ms_since(start);
        // The reading thread must have stopped before take() collects what arrived, or bytes could
        // still be on their way between the two.
        far.stop_reading();
        EXPECT_EQ(result, 0);
        EXPECT_GT(written, 0);
        EXPECT_LT(written, static_cast<int>(data.size()));
        EXPECT_LT(took, 3000);
        const std::vector<unsigned char> got = far.take();
        ASSERT_EQ(got.size(), static_cast<size_t>(written));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));

        // Reopened (on a file: a pipe's one instance is not free again at
        // once on Windows), the port is still killed.
        EXPECT_EQ(DEV_CLOSE(&dev_), 0);
        EXPECT_TRUE(DevIsKilled(&dev_));
        const std::string after = existing_file(overlapped ? "after-o" : "after-s");
        // The path is changed in place because make() would call DevInit and clear the killed flag
        // that this part is about.
        std::strcpy(dev_.device_path, after.c_str());
        ASSERT_EQ(DEV_OPEN(&dev_), 0);
        EXPECT_TRUE(DevIsKilled(&dev_));
        written = -1;
        // On a killed port a write reports success with 0 bytes, so a caller has to look at the
        // count to notice.
        EXPECT_EQ(DevWrite(&dev_, data.data(), 0, 100, &written), 0);
        EXPECT_EQ(written, 0);
        DEV_CLOSE(&dev_);
        // Opened at its end, the file gives its size as the position: 0 shows that no byte got
        // past the flag.
        std::ifstream in(after, std::ios::binary | std::ios::ate);
        EXPECT_EQ(in.tellg(), 0);
    }
}

// With nobody reading at all, the kill still ends the write at once, long
// before its budget, in both modes: the killing thread cancels the request
// in flight (a synchronous Windows one too), and a POSIX request's wait
// ends on the stop flag.
TEST_F(Device, KillEndsAWriteThatNobodyReads) {
    for (bool overlapped : {false, true}) {
        SCOPED_TRACE(overlapped ? "overlapped" : "synchronous");
        moze::test::FarEnd far;
        ASSERT_TRUE(far.ok());
        open_on(overlapped ? &moze::kUsbMethod : &moze::kDeviceFileMethod, far.path());
        // The budget is 20 seconds, so an end within 2 seconds of the kill can't be the timeout.
        set_timeouts(10, 5, 2000, 0, 20000);
        const std::vector<unsigned char> data = pattern(400000);
        int written = -1;
        int result = -1;
        std::thread writer([&] { result = DevWrite(&dev_, data.data(), 0, static_cast<int>(data.size()), &written); });
        // Nobody reads, so no progress can be waited for. The pause gives the write time to fill
        // the far end and get stuck.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto killed_at = Clock::now();
        EXPECT_EQ(DevKill(&dev_), 0);
        writer.join();
        EXPECT_LT(ms_since(killed_at), 2000);
        EXPECT_EQ(result, 0);
        const std::vector<unsigned char> got = far.take();
        EXPECT_EQ(got.size(), static_cast<size_t>(written));
        // The next round sets dev_ up anew, which would lose a handle that was still open.
        DEV_CLOSE(&dev_);
    }
}

TEST_F(Device, PollingReadEndsWithMinus332NearItsLimit) {
    open_on(&moze::kDeviceFileMethod, existing_file("empty"));
    // The read budget is 4 x 0 + 300 ms. An empty file answers each request at once with 0 bytes,
    // so the wait comes from asking again until the limit.
    set_timeouts(10, 0, 300, 10, 2000);
    unsigned char buffer[4];
    std::memset(buffer, 0x11, sizeof buffer);
    int got = -1;
    const auto start = Clock::now();
    EXPECT_EQ(DevRead(&dev_, buffer, 0, 4, &got), -332);
    const long long took = ms_since(start);
    EXPECT_GE(took, 280);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(buffer[0], 0x11);
    // Count 0 reads nothing and returns at once.
    EXPECT_EQ(DevRead(&dev_, buffer, 0, 0, &got), 0);
    EXPECT_EQ(got, 0);
}

// The request fails, but with a code that the system layer counts as "nothing there yet".
int no_data_read(moze::os::FileHandle, void *, std::uint32_t, std::uint32_t *moved) {
    *moved = 0;
    return moze::test::no_data_error_code();
}

// A fault that is no "no data" on either system (EBADF, ERROR_INVALID_BLOCK).
constexpr int kFault = 9;

int broken_read(moze::os::FileHandle, void *, std::uint32_t, std::uint32_t *moved) {
    *moved = 0;
    return kFault;
}

TEST_F(Device, PollingReadTakesNoDataErrorsForNoData) {
    SavedCalls saved;
    // The two codes must really fall on different sides on this system, or the results below would
    // prove nothing.
    ASSERT_TRUE(moze::os::file_error_is_no_data(moze::test::no_data_error_code()));
    ASSERT_FALSE(moze::os::file_error_is_no_data(kFault));
    open_on(&moze::kDeviceFileMethod, existing_file("f"));
    set_timeouts(10, 0, 250, 10, 2000);
    unsigned char buffer[4];
    int got = -1;
    moze::device_calls().file_read = no_data_read;
    const auto start = Clock::now();
    // The "no data" code is swallowed and the read goes on asking until its 250 ms are over. A
    // real fault, tried next, ends the read with its own code.
    EXPECT_EQ(DevRead(&dev_, buffer, 0, 4, &got), -332);
    EXPECT_GE(ms_since(start), 235);
    moze::device_calls().file_read = broken_read;
    EXPECT_EQ(DevRead(&dev_, buffer, 0, 4, &got), kFault);
    EXPECT_EQ(DevReadExist(&dev_, buffer, 0, 4, &got), kFault);
    moze::device_calls().file_read = no_data_read;
    // Readexist doesn't treat the lack of data as a failure: the result is 0 and the count 0,
    // where a read gives -332.
    EXPECT_EQ(DevReadExist(&dev_, buffer, 0, 4, &got), 0);
    EXPECT_EQ(got, 0);
}

// A device read a byte at a time that answers "a", "b", nothing, then "c".
std::string g_answers;
int g_requests = 0;
// A '-' in the script, or a request past its end, is answered with success and no byte. Other
// answers store a single byte, whatever count was asked for.
int scripted_read(moze::os::FileHandle, void *data, std::uint32_t, std::uint32_t *moved) {
    const char answer = static_cast<std::size_t>(g_requests) < g_answers.size() ? g_answers[g_requests] : '-';
    ++g_requests;
    *moved = answer == '-' ? 0 : 1;
    if (*moved) *static_cast<char *>(data) = answer;
    return 0;
}

TEST_F(Device, PollingReadExistTakesBytesUntilNoneComes) {
    SavedCalls saved;
    moze::device_calls().file_read = scripted_read;
    open_on(&moze::kDeviceFileMethod, existing_file("f"));
    g_answers = "ab-c";
    g_requests = 0;
    unsigned char room[8] = {};
    int got = -1;
    EXPECT_EQ(DevReadExist(&dev_, room, 0, 8, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(room), static_cast<std::size_t>(got)), "ab");
    // The empty answer ended it: "c" waits for the next call.
    EXPECT_EQ(g_requests, 3);
    // The script goes on where the first call stopped: "c" comes first, and the end of the script
    // then gives the empty answer that ends this call.
    EXPECT_EQ(DevReadExist(&dev_, room, 0, 8, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(room), static_cast<std::size_t>(got)), "c");
}

// Bytes that come late land right after the earlier ones.
TEST_F(Device, PollingReadPutsLateBytesInPlace) {
    moze::test::FarEnd far;
    ASSERT_TRUE(far.ok());
    open_on(&moze::kDeviceFileMethod, far.path());
    // The interval of 10 ms is much shorter than the pauses of 150 ms below, yet the read goes on:
    // with this method the total of 2000 ms is the limit that counts.
    set_timeouts(10, 0, 2000, 10, 2000);
    unsigned char buffer[6];
    std::memset(buffer, '.', sizeof buffer);
    std::thread sender([&] {
        far.send("a", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        far.send("b", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        far.send("cd", 2);
    });
    int got = -1;
    // Offset 1 and count 4 leave the first and last of the six bytes alone, so their dots show
    // that nothing was stored outside the range.
    const int result = DevRead(&dev_, buffer, 1, 4, &got);
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), sizeof buffer), ".abcd.");
}

#ifndef _WIN32
// A pseudo terminal as the device path: the far end answers a query, as a
// printer answers a status request.
TEST_F(Device, DevicePathOnATerminalThatAnswers) {
    moze::test::SerialPair pair;
    ASSERT_TRUE(pair.make()) << pair.why();
    open_on(&moze::kDeviceFileMethod, pair.device());
    set_timeouts(10, 0, 1000, 10, 2000);
    const unsigned char query[] = {0x1B, '!', '?'};
    int written = -1;
    ASSERT_EQ(DevWrite(&dev_, query, 0, 3, &written), 0);
    EXPECT_EQ(written, 3);
    // The terminal must pass the bytes on unchanged, with no echo or translation; the escape byte
    // would show it.
    EXPECT_EQ(pair.far_read(3, 1000), std::vector<unsigned char>(query, query + 3));
    std::thread answer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        // The answer starts with a zero byte, so its length is given here and in the comparison
        // below. Taken as a C string it would be empty.
        pair.far_write("\x00OK", 3);
    });
    unsigned char reply[3] = {0xFF, 0xFF, 0xFF};
    int got = -1;
    const auto start = Clock::now();
    const int result = DevRead(&dev_, reply, 0, 3, &got);
    answer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, 3);
    // The answer leaves after 120 ms, so a read that ends sooner didn't wait for it.
    EXPECT_GE(ms_since(start), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 3), std::string("\x00OK", 3));
    // What has arrived, and nothing when nothing has.
    ASSERT_TRUE(pair.far_write("xyz", 3));
    // The bytes need a moment to cross, and readexist takes just what has already arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    unsigned char room[8] = {};
    EXPECT_EQ(DevReadExist(&dev_, room, 0, 8, &got), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(DevReadExist(&dev_, room, 0, 8, &got), 0);
    EXPECT_EQ(got, 0);
}
#endif

TEST_F(Device, ReadExistFillsOnlyTheRoomAfterTheOffset) {
    open_on(&moze::kDeviceFileMethod, existing_file("data", "hello world"));
    unsigned char buffer[16];
    std::memset(buffer, '.', sizeof buffer);
    int got = -1;
    // Length 10 less offset 4 leaves room for 6 bytes: "hello " goes in, and "world" stays in the
    // file.
    EXPECT_EQ(DevReadExist(&dev_, buffer, 4, 10, &got), 0);
    EXPECT_EQ(got, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), sizeof buffer), "....hello ......");
    EXPECT_EQ(DevReadExist(&dev_, buffer, 10, 10, &got), 0);  // no room
    EXPECT_EQ(got, 0);
    // "world" comes out whole, so the call without room before it used up nothing.
    EXPECT_EQ(DevReadExist(&dev_, buffer, 0, 16, &got), 0);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 5), "world");
    EXPECT_EQ(DevReadExist(&dev_, buffer, 0, 16, &got), 0);  // nothing left
    EXPECT_EQ(got, 0);
}

// USB-style overlapped reads of a few bytes ask for a whole packet into a
// buffer of their own, and hand the caller no more than it has room for.
TEST_F(Device, OverlappedSmallReadsStoreNoMoreThanTheRoom) {
    moze::test::FarEnd far;
    ASSERT_TRUE(far.ok());
    open_on(&moze::kUsbMethod, far.path());
    set_timeouts(10, 0, 500, 10, 2000);
    unsigned char buffer[4] = {'.', '.', '.', '.'};
    int got = -1;
    ASSERT_TRUE(far.send("xyz", 3));
    // The packet "xyz" is longer than the room of 1, and its last byte is the one that stays. The
    // other two are gone: the next call returns bytes of "12345", not "x" or "y".
    EXPECT_EQ(DevRead(&dev_, buffer, 1, 1, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), ".z..");

    ASSERT_TRUE(far.send("12345", 5));
    std::memset(buffer, '.', sizeof buffer);
    // Length 3 less offset 1 gives room for 2, and again the end of the packet is kept, "45".
    EXPECT_EQ(DevReadExist(&dev_, buffer, 1, 3, &got), 0);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), ".45.");

    // A larger read goes straight into the caller's buffer.
    const std::vector<unsigned char> data = pattern(300);
    ASSERT_TRUE(far.send(data.data(), data.size()));
    std::vector<unsigned char> room(300);
    EXPECT_EQ(DevRead(&dev_, room.data(), 0, 300, &got), 0);
    EXPECT_EQ(got, 300);
    EXPECT_EQ(room, data);
}

TEST_F(Device, OverlappedReadsTimeOut) {
    moze::test::FarEnd far;
    ASSERT_TRUE(far.ok());
    open_on(&moze::kUsbMethod, far.path());
    set_timeouts(10, 0, 300, 10, 2000);
    unsigned char buffer[8];
    int got = -1;
    auto start = Clock::now();
    EXPECT_EQ(DevRead(&dev_, buffer, 0, 8, &got), -332);
    long long took = ms_since(start);
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 3000);
    EXPECT_EQ(got, 0);

    start = Clock::now();
    // With nothing there, an overlapped readexist waits a while for a first byte before it gives
    // up, at least 80 ms here. The result is still 0, not the -332 of the read above.
    EXPECT_EQ(DevReadExist(&dev_, buffer, 0, 8, &got), 0);
    took = ms_since(start);
    EXPECT_GE(took, 80);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(got, 0);
}

TEST_F(Device, OverlappedReadGathersBytesThatComeInPieces) {
    moze::test::FarEnd far;
    ASSERT_TRUE(far.ok());
    open_on(&moze::kUsbMethod, far.path());
    // The interval limits the silence between pieces and must be longer than the 100 ms pause
    // below. "abc" comes at about 100 ms and "defgh" at about 200; 400 ms of silence then end the
    // read, well before the 300 bytes are full.
    set_timeouts(400, 0, 1000, 10, 2000);
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        far.send("abc", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        far.send("defgh", 5);
    });
    std::vector<unsigned char> room(300, '.');
    int got = -1;
    const int result = DevRead(&dev_, room.data(), 0, 300, &got);
    sender.join();
    // The first piece ends the total wait, the second comes within the
    // interval, and then nothing comes within the interval.
    EXPECT_EQ(result, -332);
    // The -332 comes with a valid count: the eight bytes that arrived are in the buffer, and a
    // caller must not throw them away because of the code. The dot after them shows where storing
    // stopped.
    EXPECT_EQ(got, 8);
    EXPECT_EQ(std::string(room.begin(), room.begin() + 9), "abcdefgh.");
}

TEST_F(Device, KillCancelsAPendingOverlappedRead) {
    moze::test::FarEnd far;
    ASSERT_TRUE(far.ok());
    open_on(&moze::kUsbMethod, far.path());
    // The 20 second limit can't be what ends this read within 2 seconds of the kill.
    set_timeouts(10, 0, 20000, 10, 2000);
    std::vector<unsigned char> room(300);
    int got = -1;
    int result = -1;
    std::thread reader([&] { result = DevRead(&dev_, room.data(), 0, 300, &got); });
    // The pause lets the reader thread start its request, so that the kill meets a read already
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto killed_at = Clock::now();
    EXPECT_EQ(DevKill(&dev_), 0);
    reader.join();
    EXPECT_LT(ms_since(killed_at), 2000);
    // A killed read ends like a killed write: code 0 and the count so far, which is 0 because
    // nothing was sent.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, 0);
}

}  // namespace
