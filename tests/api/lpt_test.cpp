// The device-path backend through the exported functions: control codes and
// the reading gate, URIs, transfers over a real file, and the trace file;
// a kill of a running write is in the kill table (kill_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/temp_dir.h"

namespace {

// Each test points one port at a plain file in a temporary directory, moves bytes through the C
// functions and reads the file back with file_text to compare exact contents. The fixture owns the
// port and the directory; a test creates the port, and TearDown destroys it. Device files are read
// back only after the port is closed, and the trace only after tracing is switched off. Reading is
// binary, so "\r\n" survives on Windows, and a file that can't be opened reads as an empty string.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// TearDown runs before the members are destroyed, so the port is gone before dir_ is. Destroying
// must return 0 for a port still open as well as for a closed one, since some tests end without
// closing.
class LptPort : public testing::Test {
protected:
    void TearDown() override {
        if (port_) {
            EXPECT_EQ(moze_io_port_destroy(port_), 0);
        }
    }
    // The path is appended as it stands, so "LPT1" becomes "moze:/dev/bus/LPT/LPT1". A failed
    // ASSERT leaves only this helper, not the test that called it.
    void make(const std::string &path) {
        ASSERT_EQ(moze_io_port_creator(&port_, ("moze:/dev/bus/LPT/" + path).c_str()), 0);
        ASSERT_EQ(port_->type, 1);
    }
    // The unnamed stream is destroyed at the end of its statement, so the contents are on file
    // before the path is returned. Empty contents still create the file.
    std::string existing_file(const char *name, const std::string &contents = "") {
        const std::string path = dir_.path(name);
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    moze::test::TempDir dir_;
    moze_io_port *port_ = nullptr;
};

// The port is never opened: control codes work without a device. All rows run on the same port, so
// their order matters, and a refused row must leave the flag of the row before it.
TEST_F(LptPort, ControlCodes) {
    make("LPT1");
    struct Case {
        const char *what;
        int id;
        bool with_in;
        unsigned char in;
        int in_length;
        bool with_out;
        // Passed on even when with_out is false, so "get without room" offers a null buffer with a
        // claimed size of 4 and must still get -2.
        int out_size;
        int result;
        int flag_after;  // reading allowed, as code 2 reports it afterwards
    };
    const Case cases[] = {
        {"set off", 1, true, 0, 1, false, 0, 0, 0},
        {"set with no input length", 1, true, 1, 0, false, 0, -1, 0},
        {"set with a negative input length", 1, true, 1, -3, false, 0, -1, 0},
        {"set with no input", 1, false, 0, 1, false, 0, -1, 0},
        {"set on (any non-zero byte)", 1, true, 0x80, 1, false, 0, 0, 0x80},
        {"get without room", 2, false, 0, 0, false, 4, -2, 0x80},
        {"get with room 0", 2, false, 0, 0, true, 0, -2, 0x80},
        {"unknown code", 3, true, 1, 1, true, 4, -7, 0x80},
        {"set on again", 1, true, 1, 1, false, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        int out_length = 99;
        EXPECT_EQ(moze_io_control(port_, c.id, 12345, c.with_in ? &c.in : nullptr, c.in_length,
                                  c.with_out ? out : nullptr, c.out_size, &out_length),
                  c.result);
        // Starting from 99 shows that the call itself stores the 0, on failure too; only a
        // successful get may report bytes.
        if (c.id != 2 || c.result != 0) {
            EXPECT_EQ(out_length, 0);
        }
        // The flag comes back as the byte that was set, not reduced to 0 or 1: setting 0x80 reads
        // back as 0x80.
        unsigned char flag = 0xEE;
        out_length = 99;
        EXPECT_EQ(moze_io_control(port_, 2, 0, nullptr, 0, &flag, 1, &out_length), 0);
        EXPECT_EQ(flag, c.flag_after);
        EXPECT_EQ(out_length, 1);
    }
}

TEST_F(LptPort, ReadingGateTouchesNothing) {
    make(existing_file("data", "AB"));
    ASSERT_EQ(moze_io_open(port_), 0);
    const unsigned char off = 0;
    ASSERT_EQ(moze_io_control(port_, 1, 0, &off, 1, nullptr, 0, nullptr), 0);
    unsigned char buffer[4] = {'.', '.', '.', '.'};
    int got = 5;
    EXPECT_EQ(moze_io_read(port_, buffer, 0, 2, &got), -7);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(moze_io_readexist(port_, buffer, 0, 4, &got), -7);
    EXPECT_EQ(buffer[0], '.');
    // The gate holds on a closed port too, before the open checks.
    EXPECT_EQ(moze_io_close(port_), 0);
    EXPECT_EQ(moze_io_read(port_, buffer, 0, 2, &got), -7);
    ASSERT_EQ(moze_io_open(port_), 0);
    const unsigned char on = 1;
    ASSERT_EQ(moze_io_control(port_, 1, 0, &on, 1, nullptr, 0, nullptr), 0);
    // Offset 1 and count 2 fill buffer[1] and buffer[2] only, so the dots at both ends must
    // survive.
    EXPECT_EQ(moze_io_read(port_, buffer, 1, 2, &got), 0);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), ".AB.");
}

TEST_F(LptPort, UriAndPath) {
    ASSERT_EQ(moze_io_port_creator2(&port_, 1), 0);
    char text[256];
    // Filling with 'x' first proves that the call writes the terminator even when there is no URI.
    std::memset(text, 'x', sizeof text);
    int length = 99;
    EXPECT_EQ(moze_io_get_uri(port_, text, sizeof text, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(text, "");

    const std::string missing = dir_.path("missing");
    // Setting a URI doesn't look for the file; a missing one shows only at open. The text comes
    // back whole, "?x=1" included.
    ASSERT_EQ(moze_io_set_uri(port_, ("moze:/dev/bus/LPT/" + missing + "?x=1").c_str()), 0);
    EXPECT_EQ(moze_io_open(port_), 2);  // the system's "file not found"
    const std::string uri = "moze:/dev/bus/LPT/" + missing + "?x=1";
    EXPECT_EQ(moze_io_get_uri(port_, text, sizeof text, &length), 0);
    EXPECT_EQ(std::string(text), uri);
    EXPECT_EQ(length, static_cast<int>(uri.size()));
    // Too small for the text and its NUL: refused, not cut.
    char small[8] = {};
    EXPECT_EQ(moze_io_get_uri(port_, small, sizeof small, &length), -2);
    EXPECT_EQ(moze_io_get_uri(port_, nullptr, 0, &length), -2);

    // The bus decides the backend, whatever the device is called.
    moze_io_port *other = nullptr;
    ASSERT_EQ(moze_io_port_creator(&other, "moze:/dev/bus/LPT/COM3"), 0);
    EXPECT_EQ(other->type, 1);
    EXPECT_EQ(moze_io_port_destroy(other), 0);
}

TEST_F(LptPort, WritesAndReadsAFile) {
    const std::string path = existing_file("device", "status!");
    make(path);
    moze_io_timeout t{};
    ASSERT_EQ(moze_io_get_timeout(port_, &t), 0);
    EXPECT_EQ(t.write_constant, 2000);
    t.read_constant = 300;
    t.read_multiplier = 0;
    ASSERT_EQ(moze_io_set_timeout(port_, t), 0);
    ASSERT_EQ(moze_io_open(port_), 0);
    // The refused second open leaves the first in use, as the transfers below show.
    EXPECT_EQ(moze_io_open(port_), -310);
    EXPECT_EQ(moze_io_flush(port_), 0);

    unsigned char status[7] = {};
    int got = -1;
    EXPECT_EQ(moze_io_read(port_, status, 0, 7, &got), 0);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(status), 7), "status!");
    EXPECT_EQ(moze_io_read(port_, status, 0, 1, &got), -332);  // nothing more
    EXPECT_EQ(got, 0);

    std::vector<unsigned char> data(10000);
    // A period of 251 doesn't divide the usual block sizes, so a block repeated or out of place
    // shows: byte 256 is 5, not 0 as at the start.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i % 251);
    // A new URI on an open port changes the path, not the open file.
    const std::string elsewhere = existing_file("elsewhere");
    ASSERT_EQ(moze_io_set_uri(port_, ("moze:/dev/bus/LPT/" + elsewhere).c_str()), 0);
    int written = -1;
    EXPECT_EQ(moze_io_write(port_, data.data(), 0, 10000, &written), 0);
    EXPECT_EQ(written, 10000);
    EXPECT_EQ(moze_io_close(port_), 0);
    // The 10000 bytes follow the 7 already there, so opening must not truncate the file.
    EXPECT_EQ(file_text(path), "status!" + std::string(data.begin(), data.end()));
    // This open is the first to use the URI set above, so the 3 bytes land in the other file.
    ASSERT_EQ(moze_io_open(port_), 0);
    EXPECT_EQ(moze_io_write(port_, data.data(), 0, 3, &written), 0);
    EXPECT_EQ(moze_io_close(port_), 0);
    EXPECT_EQ(file_text(elsewhere), std::string(data.begin(), data.begin() + 3));
}

// The setting form "LPTn" names the device as it stands: under Windows a
// DOS device name (the test run links Wine's LPT9 to a plain file), on
// Linux a path relative to the working directory.
TEST_F(LptPort, SettingNamesTheDevice) {
    std::string file;
    const char *device = std::getenv("MOZE_TEST_LPT");
    const std::filesystem::path cwd = std::filesystem::current_path();
    if (device) {
        const char *unix_path = std::getenv("MOZE_TEST_LPT_FILE");
        ASSERT_NE(unix_path, nullptr);
        file = unix_path;
#ifdef _WIN32
        file = "Z:" + file;  // Wine's drive for the Linux root
        for (char &c : file) {
            if (c == '/') c = '\\';
        }
#endif
    } else {
#ifdef _WIN32
        FAIL() << "MOZE_TEST_LPT names no device";
#endif
        device = "LPT9";
        file = existing_file("LPT9");
        std::filesystem::current_path(dir_.root());
    }
    ASSERT_EQ(moze_io_port_creator(&port_, device), 0);
    EXPECT_EQ(port_->type, 1);
    // Results are kept and checked after the working directory is restored, because a failed
    // ASSERT here would return with the whole process still in the temporary directory.
    const int opened = moze_io_open(port_);
    const unsigned char line[] = "PRINT 1\r\n";
    int written = -1;
    const int wrote = moze_io_write(port_, line, 0, sizeof line - 1, &written);
    EXPECT_EQ(moze_io_close(port_), 0);
    std::filesystem::current_path(cwd);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(wrote, 0);
    EXPECT_EQ(written, static_cast<int>(sizeof line - 1));
    EXPECT_EQ(file_text(file), "PRINT 1\r\n");
}

TEST_F(LptPort, TraceFile) {
    const std::string trace = dir_.path("trace.txt");
    make(existing_file("device"));
    // Tracing belongs to no port and starts after the port is made, so the creator call is absent
    // from the expected text.
    ASSERT_EQ(moze_io_set_trace_file(trace.c_str()), 0);
    ASSERT_EQ(moze_io_open(port_), 0);
    const unsigned char abc[] = {'A', 'B', 0xC3};
    int written = 0;
    EXPECT_EQ(moze_io_write(port_, abc, 0, 3, &written), 0);
    // A null port gives a failure line for the trace without disturbing the open port.
    EXPECT_EQ(moze_io_kill(nullptr), -6);
    ASSERT_EQ(moze_io_set_trace_file(nullptr), 0);
    EXPECT_EQ(moze_io_flush(port_), 0);  // not traced any more
    EXPECT_EQ(file_text(trace),
              "+moze_io_open\r\n-moze_io_open SUCCESS(0).\r\n"
              "+moze_io_write\r\n[DUMP(3):0x41 0x42 0xc3 ].\r\n-moze_io_write SUCCESS(0).\r\n"
              "+moze_io_kill\r\n-moze_io_kill FAIL(-6)!\r\n");
    EXPECT_GT(moze_io_set_trace_file(dir_.path("no-dir/trace.txt").c_str()), 0);
    EXPECT_EQ(moze_io_set_trace_file(""), 0);
}

}  // namespace
