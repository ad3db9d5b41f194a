// The port object through the exported functions: creation from settings
// and URIs, dispatch, the file backend and the device-path backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/temp_dir.h"

namespace {

// The reported length must leave out the terminating zero. The checks are EXPECT because gtest's
// ASSERT macros work only in functions that return void.
std::string uri_of(moze_io_port *port) {
    char buffer[256] = {};
    int length = -1;
    EXPECT_EQ(moze_io_get_uri(port, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

// Binary mode keeps CR LF pairs as they are on every platform. A file that cannot be opened reads
// as an empty string.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// type and uri count only when result is 0. A null uri in a successful row means the port must
// hold the first 255 characters of the setting.
struct CreateCase {
    std::string setting;
    int result;
    int type;         // when made
    const char *uri;  // canonical URI the backend holds, when made
};

TEST(PortCreator, FromSettingsAndUris) {
    const std::string long_path(300, 'a');
    const CreateCase cases[] = {
        {"LPT1", 0, 1, "moze:/dev/bus/LPT/LPT1"},
        {"lpt2", 0, 1, "moze:/dev/bus/LPT/lpt2"},
        {"moze:/dev/bus/LPT/COM3", 0, 1, "moze:/dev/bus/LPT/COM3"},
        {"moze:/dev/bus/LPT//dev/usb/lp0", 0, 1, "moze:/dev/bus/LPT//dev/usb/lp0"},
        {"moze:/dev/bus/LPT/x?a=1+junk", 0, 1, "moze:/dev/bus/LPT/x?a=1"},
        {"FILE,out.prn", 0, 4, "moze:/dev/bus/FILE/DEVICE?filename=out.prn"},
        {"moze:/dev/bus/FILE/DEVICE", -301, 0, nullptr},  // no file name
        {"moze:/dev/bus/XYZ/d", -4, 0, nullptr},
        {"moze:/dev/bus/lpt/d", -4, 0, nullptr},  // the bus is case-sensitive
        {"XYZ,1", -301, 0, nullptr},
        {"ab", -301, 0, nullptr},
        {"", -301, 0, nullptr},
        {"COM1", -301, 0, nullptr},
        // Cut to 255 characters: a URI whose device runs past the cut still
        // parses, as the first 255 characters.
        {"moze:/dev/bus/LPT/" + long_path, 0, 1, nullptr},
    };
    for (const CreateCase &c : cases) {
        SCOPED_TRACE(c.setting);
        // The address 0x1 is a marker that is compared but not dereferenced. A refused setting has
        // to leave it in place, which a null start value could not tell apart from a creator that
        // clears the pointer.
        moze_io_port *port = reinterpret_cast<moze_io_port *>(0x1);
        ASSERT_EQ(moze_io_port_creator(&port, c.setting.c_str()), c.result);
        if (c.result != 0) {
            EXPECT_EQ(port, reinterpret_cast<moze_io_port *>(0x1));  // untouched
            continue;
        }
        ASSERT_NE(port, nullptr);
        // 60 is the signature of a live port. The dispatch test below forges a port with 59 to
        // show that a different value is refused.
        EXPECT_EQ(port->signature, 60);
        EXPECT_EQ(port->type, c.type);
        int type = -1;
        EXPECT_EQ(moze_io_get_type(port, &type), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(moze_io_get_type(port, nullptr), -1);
        const std::string uri = uri_of(port);
        if (c.uri) {
            EXPECT_EQ(uri, c.uri);
        } else {
            // The prefix "moze:/dev/bus/LPT/" has 18 characters, so the setting has 318 and the
            // port keeps the prefix and 237 of the 300 letters.
            EXPECT_EQ(uri, c.setting.substr(0, 255));
        }
        EXPECT_EQ(moze_io_port_destroy(port), 0);
    }
    moze_io_port *port = nullptr;
    EXPECT_EQ(moze_io_port_creator(&port, nullptr), -301);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(moze_io_port_creator(nullptr, "LPT1"), -1);
    EXPECT_EQ(moze_io_port_creator2(nullptr, 1), -1);
}

TEST(PortCreator, SlotsAreTheExportedFunctions) {
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "LPT1"), 0);
    // This reference points into the port itself, so it may be used only until the port is
    // destroyed.
    const moze_io_ops &ops = port->operations;
    EXPECT_EQ(ops.set_uri, &moze_io_set_uri);
    EXPECT_EQ(ops.get_uri, &moze_io_get_uri);
    EXPECT_EQ(ops.open, &moze_io_open);
    EXPECT_EQ(ops.close, &moze_io_close);
    EXPECT_EQ(ops.kill, &moze_io_kill);
    EXPECT_EQ(ops.flush, &moze_io_flush);
    EXPECT_EQ(ops.set_timeout, &moze_io_set_timeout);
    EXPECT_EQ(ops.get_timeout, &moze_io_get_timeout);
    EXPECT_EQ(ops.write, &moze_io_write);
    EXPECT_EQ(ops.read, &moze_io_read);
    EXPECT_EQ(ops.readexist, &moze_io_readexist);
    EXPECT_EQ(ops.control, &moze_io_control);
    // Through a slot is the same as through the export.
    moze_io_timeout t{};
    EXPECT_EQ(ops.get_timeout(port, &t), 0);
    EXPECT_EQ(t.read_constant, 2000);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST(PortDispatch, InvalidPortGivesMinus6AndTouchesNothing) {
    // The forged port lives on the stack and its other fields are zero. Destroy must therefore
    // refuse it by its signature and must not try to release it.
    moze_io_port forged{};
    forged.signature = 59;
    moze_io_port *const ports[] = {nullptr, &forged};
    for (moze_io_port *port : ports) {
        unsigned char buffer[8] = {};
        char text[256] = {};
        int out = 77;
        moze_io_timeout t{};
        EXPECT_EQ(moze_io_set_uri(port, "moze:/dev/bus/LPT/x"), -6);
        EXPECT_EQ(moze_io_get_uri(port, text, sizeof text, &out), -6);
        EXPECT_EQ(moze_io_open(port), -6);
        EXPECT_EQ(moze_io_close(port), -6);
        EXPECT_EQ(moze_io_kill(port), -6);
        EXPECT_EQ(moze_io_flush(port), -6);
        EXPECT_EQ(moze_io_set_timeout(port, t), -6);
        EXPECT_EQ(moze_io_get_timeout(port, &t), -6);
        EXPECT_EQ(moze_io_get_type(port, &out), -6);
        EXPECT_EQ(moze_io_write(port, buffer, 0, 1, &out), -6);
        EXPECT_EQ(moze_io_read(port, buffer, 0, 1, &out), -6);
        EXPECT_EQ(moze_io_readexist(port, buffer, 0, 1, &out), -6);
        EXPECT_EQ(moze_io_control(port, 2, 0, nullptr, 0, buffer, 1, &out), -6);
        // One variable is passed to every call that reports a number, so this single check shows
        // that none of them wrote to it. With a valid port the counts are cleared even on failure,
        // as the next test shows.
        EXPECT_EQ(out, 77);
        EXPECT_EQ(moze_io_port_destroy(port), -6);
    }
}

TEST(PortDispatch, OutCountsAreZeroedBeforeTheBackendFails) {
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "LPT1"), 0);
    unsigned char buffer[8] = {};
    int out = 77;
    EXPECT_EQ(moze_io_write(port, buffer, 0, 4, &out), -309);  // not open
    EXPECT_EQ(out, 0);
    // The marker is set again before each call, or the zero left by the previous call would pass
    // for a new one.
    out = 77;
    EXPECT_EQ(moze_io_read(port, buffer, 0, 4, &out), -309);
    EXPECT_EQ(out, 0);
    out = 77;
    EXPECT_EQ(moze_io_readexist(port, buffer, 0, 4, &out), -309);
    EXPECT_EQ(out, 0);
    out = 77;
    EXPECT_EQ(moze_io_control(port, 3, 0, nullptr, 0, nullptr, 0, &out), -7);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST(PortCreator2, MakesAUsablePortWithoutUri) {
    moze_io_port *port = nullptr;
    // This creator takes the type number in place of a setting. An unknown number gives -4, the
    // same code as an unknown bus in a URI.
    EXPECT_EQ(moze_io_port_creator2(&port, 99), -4);
    EXPECT_EQ(port, nullptr);
    ASSERT_EQ(moze_io_port_creator2(&port, 1), 0);
    EXPECT_EQ(port->type, 1);
    EXPECT_EQ(uri_of(port), "");
    // Opening without a URI is reported as a bad setting, -301, and not as the -309 of a port that
    // is not open.
    EXPECT_EQ(moze_io_open(port), -301);
    EXPECT_EQ(moze_io_set_uri(port, "moze:/dev/bus/LPT/abc"), 0);
    EXPECT_EQ(uri_of(port), "moze:/dev/bus/LPT/abc");
    // Text that is no URI at all gives -1 here, while the creator answers -301 for a setting it
    // cannot read.
    EXPECT_EQ(moze_io_set_uri(port, "not a uri"), -1);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST(FilePort, CapturesExactlyTheBytesWritten) {
    moze::test::TempDir dir;
    const std::string path = dir.path("out.prn");
    {
        // The inner block closes this stream before the port opens the same path, so the old text
        // is really on disk when the open truncates it.
        std::ofstream old(path, std::ios::binary);
        old << "old contents that the open truncates";
    }
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, ("FILE," + path).c_str()), 0);
    EXPECT_EQ(port->type, 4);
    ASSERT_EQ(moze_io_open(port), 0);
    // The refused second open leaves the first one working: the writes below still succeed and
    // land in the same file.
    EXPECT_EQ(moze_io_open(port), -310);
    std::vector<unsigned char> data(10000);
    // Since 7 and 256 share no factor, each run of 256 bytes holds every byte value, including
    // zero, CR and LF. A byte that was translated or dropped, or a wrong start offset, changes the
    // captured text. The write from offset 100 has to begin with (100 * 7 + 3) mod 256 = 191.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    int written = -1;
    EXPECT_EQ(moze_io_write(port, data.data(), 100, 9900, &written), 0);
    EXPECT_EQ(written, 9900);
    const unsigned char tail[] = "SIZE 60 mm,40 mm\r\n";
    // The size less one leaves out the literal's terminating zero, which would otherwise end up in
    // the file.
    EXPECT_EQ(moze_io_write(port, tail, 0, sizeof tail - 1, &written), 0);
    EXPECT_EQ(written, static_cast<int>(sizeof tail - 1));

    unsigned char room[16];
    std::memset(room, 0xAA, sizeof room);
    int got = -1;
    EXPECT_EQ(moze_io_read(port, room, 0, 4, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(moze_io_readexist(port, room, 2, 16, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(room[0], 0xAA);
    // An offset of 17 lies past the size of 16 and is an argument error, whereas offset 2 above
    // was accepted and simply found nothing to read.
    EXPECT_EQ(moze_io_readexist(port, room, 17, 16, &got), -1);
    EXPECT_EQ(moze_io_control(port, 1, 0, room, 1, nullptr, 0, nullptr), -7);
    EXPECT_EQ(moze_io_close(port), 0);

    const std::string expected =
        std::string(data.begin() + 100, data.end()) + std::string(reinterpret_cast<const char *>(tail));
    EXPECT_EQ(file_text(path), expected);

    // Opening again starts the capture afresh.
    ASSERT_EQ(moze_io_open(port), 0);
    EXPECT_EQ(moze_io_write(port, tail, 0, 4, &written), 0);
    // There is no close before this, so destroying an open port must itself get the four bytes
    // into the file. The longer first capture is gone because the second open truncated it.
    EXPECT_EQ(moze_io_port_destroy(port), 0);
    EXPECT_EQ(file_text(path), "SIZE");
}

TEST(FilePort, OpenFailsWithTheSystemCode) {
    moze::test::TempDir dir;
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, ("FILE," + dir.path("no-such-dir/out.prn")).c_str()), 0);
    // Creating the port does not touch the path, so the missing directory shows up here. The test
    // asks only for a positive value because system codes depend on the platform.
    EXPECT_GT(moze_io_open(port), 0);
    int written = -1;
    const unsigned char byte = 1;
    EXPECT_EQ(moze_io_write(port, &byte, 0, 1, &written), -309);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

}  // namespace
