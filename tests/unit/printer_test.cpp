// Printer handles and raw transfers over a fake port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "mozelabel/printer.h"
#include "support/fake_printer.h"

namespace {

using moze::test::FakePort;
using moze::test::printer_on;
using moze::test::PrinterPtr;

// Which names make a printer is seen through the exports (PrinterApi in
// tests/api/printer_test.cpp); inside, every new record is signed and has
// no port yet.
TEST(PrinterCreator, ANewRecordIsSignedAndHasNoPort) {
    for (const char *model : {"ML-310", "unknown", "MR-58", "ML-200E"}) {
        SCOPED_TRACE(model);
        Printer *handle = nullptr;
        ASSERT_EQ(PrinterCreator(&handle, model), 0);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->signature, 1184);
        EXPECT_EQ(handle->port, nullptr);
        EXPECT_FALSE(handle->port_open);
        // No port was attached, and destroying the handle must still succeed.
        EXPECT_EQ(PrinterDestroy(handle), 0);
    }
}

// Closing clears port_open but leaves the port pointer in place. It is the flag that turns away
// the second close and the write, both with -309 and without reaching the port.
TEST(PortClose, ClosesOnceThenRefuses) {
    // Declared before the printer, so it is destroyed after it and outlives the handle that points
    // to it.
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    EXPECT_EQ(PortClose(nullptr), -6);
    EXPECT_EQ(PortClose(printer.get()), 0);
    EXPECT_EQ(port.close_calls, 1);
    EXPECT_FALSE(printer->port_open);
    EXPECT_EQ(printer->port, port.port());
    EXPECT_EQ(PortClose(printer.get()), -309);
    EXPECT_EQ(port.close_calls, 1);
    EXPECT_EQ(WriteData(printer.get(), reinterpret_cast<const unsigned char *>("x"), 1), -309);
    EXPECT_TRUE(port.writes.empty());
}

TEST(RawTransfers, WriteAndReadGoThroughThePortSlots) {
    FakePort port;
    auto printer = printer_on(port, "MR-58");  // raw bytes need no label language
    const unsigned char bytes[] = {0x1B, 0x40, 0x00, 0xFF};
    EXPECT_EQ(WriteData(printer.get(), bytes, 4), 0);
    ASSERT_EQ(port.writes.size(), 1u);
    // The length is given because the third byte is zero; without it the string would end after
    // two bytes.
    EXPECT_EQ(port.writes[0], std::string("\x1b\x40\x00\xff", 4));
    port.write_results = {-321};
    // The port's own code comes back unchanged.
    EXPECT_EQ(WriteData(printer.get(), bytes, 2), -321);

    port.read_data = "hello";
    unsigned char in[8] = {};
    int got = -1;
    EXPECT_EQ(ReadData(printer.get(), in, 3, &got), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::memcmp(in, "hel", 3), 0);
    // The first read took "hel", so "lo" is left. The failing read still reports those 2 bytes
    // along with its code.
    port.read_result = -332;
    EXPECT_EQ(ReadData(printer.get(), in, 8, &got), -332);
    EXPECT_EQ(got, 2);
}

// A null handle gives -6 and a closed port -309, and the count keeps its 5 in both cases. DirectIO
// is tried once with a write and once with just a read, so each half has to refuse by itself.
TEST(RawTransfers, InvalidHandleAndClosedPort) {
    unsigned char in[4] = {};
    int got = 5;
    EXPECT_EQ(WriteData(nullptr, in, 1), -6);
    EXPECT_EQ(ReadData(nullptr, in, 1, &got), -6);
    EXPECT_EQ(ReadDataEOF(nullptr, in, 0, 4, 0, 3, &got), -6);
    EXPECT_EQ(DirectIO(nullptr, in, 1, in, 0, &got), -6);
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // Clears the flag directly, without PortClose, so the refusals depend on the flag alone.
    printer->port_open = false;
    EXPECT_EQ(ReadData(printer.get(), in, 1, &got), -309);
    EXPECT_EQ(ReadDataEOF(printer.get(), in, 0, 4, 0, 3, &got), -309);
    EXPECT_EQ(DirectIO(printer.get(), in, 0, in, 1, &got), -309);
    EXPECT_EQ(got, 5);
}

// One DirectIO call with the calls the port should see. A zero length leaves out that half of the
// transfer, and a failed write leaves out the read.
struct DirectCase {
    const char *name;
    int write_length;
    int read_size;
    int write_result;
    int code;
    int writes;
    int reads;
    int out_read;  // -1: untouched
};

TEST(DirectIO, WritesThenReads) {
    const DirectCase cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, -1},
        {"write_only", 3, 0, 0, 0, 1, 0, -1},
        {"read_only", 0, 2, 0, 0, 0, 1, 2},
        {"both", 3, 2, 0, 0, 1, 1, 2},
        {"failed_write_skips_read", 3, 2, -322, -322, 1, 0, -1},
    };
    for (const DirectCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakePort port;
        port.read_data = "OK";
        port.write_results = {c.write_result};
        auto printer = printer_on(port, "ML-310");
        unsigned char in[4] = {};
        int got = -1;
        EXPECT_EQ(DirectIO(printer.get(), reinterpret_cast<const unsigned char *>("abc"), c.write_length, in,
                           c.read_size, &got),
                  c.code);
        EXPECT_EQ(static_cast<int>(port.writes.size()), c.writes);
        EXPECT_EQ(static_cast<int>(port.read_counts.size()), c.reads);
        EXPECT_EQ(got, c.out_read);
    }
    int got = 9;
    // With both lengths zero there is nothing to do, so even a null handle gives 0 and not -6, and
    // the count is left alone.
    EXPECT_EQ(DirectIO(nullptr, nullptr, 0, nullptr, 0, &got), 0);
    EXPECT_EQ(got, 9);
}

// The chunks are what the port hands over, one after another. The size is counted from the start
// of the buffer, not from the offset: offset 4 with size 10 leaves room for 6 bytes. A zero start
// byte means storing begins at once.
struct FrameCase {
    const char *name;
    std::vector<std::string> chunks;
    int offset;
    int size;
    unsigned char start;
    unsigned char end;
    int code;
    std::string stored;
};

class ReadUntilTerminatorTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReadUntilTerminatorTest, StoresTheFramedReply) {
    const FrameCase c = GetParam();
    FakePort port;
    for (const std::string &chunk : c.chunks) port.readexist_chunks.push_back(chunk);
    auto printer = printer_on(port, "ML-310");
    // Four bytes more than the call is told about, all 0xEE, so a write past the size shows up in
    // the last loop.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(c.size) + 4, 0xEE);
    int got = -1;
    EXPECT_EQ(ReadDataEOF(printer.get(), buffer.data(), c.offset, c.size, c.start, c.end, &got), c.code);
    EXPECT_EQ(got, static_cast<int>(c.stored.size()));
    EXPECT_EQ(std::string(buffer.begin() + c.offset, buffer.begin() + c.offset + static_cast<long>(c.stored.size())),
              c.stored);
    // Nothing before the offset or past the stored bytes is touched.
    for (int i = 0; i < c.offset; ++i) EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 0xEE);
    for (std::size_t i = static_cast<std::size_t>(c.offset) + c.stored.size(); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEE) << i;
}

// The start byte is dropped with what precedes it, while the end byte is stored and what follows
// it is not: A, 02, 1, 2, 03, 4 gives 1, 2, 03. A full buffer or a missing mark ends with -332 and
// keeps what was stored. Zero is a real end byte, unlike a zero start. Some literals are split
// because a hex escape would otherwise take in the next letter, as in \x03C.
INSTANTIATE_TEST_SUITE_P(
    Frames, ReadUntilTerminatorTest,
    ::testing::Values(FrameCase{"start_and_end", {"\x41\x02\x31\x32\x03\x34"}, 0, 16, 0x02, 0x03, 0, "\x31\x32\x03"},
                      FrameCase{"no_start_byte",
                                {"AB\x03"
                                 "C"},
                                0,
                                16,
                                0,
                                0x03,
                                0,
                                "AB\x03"},
                      FrameCase{"start_in_a_later_chunk",
                                {"xx",
                                 "y\x02"
                                 "a",
                                 "b\x03"},
                                0,
                                16,
                                0x02,
                                0x03,
                                0,
                                "ab\x03"},
                      FrameCase{"offset_4_size_10", {"0123456789\x03"}, 4, 10, 0, 0x03, -332, "012345"},
                      FrameCase{"offset_fits", {"012\x03"}, 4, 10, 0, 0x03, 0, "012\x03"},
                      FrameCase{"end_never_comes", {"abc"}, 0, 16, 0, 0x03, -332, "abc"},
                      FrameCase{"start_never_comes", {"abc\x03"}, 0, 16, 0x02, 0x03, -332, ""},
                      FrameCase{"offset_equals_size", {"abc"}, 8, 8, 0, 0x03, -332, ""},
                      FrameCase{"end_byte_zero", {std::string("SN\0tail", 7)}, 0, 16, 0, 0, 0, std::string("SN\0", 3)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadUntilTerminator, RefusesBadArgumentsWithoutReading) {
    struct Case {
        bool null_buffer;
        int offset;
        int size;
    };
    // An offset equal to the size is accepted, as the frame table shows, but one above it is
    // refused. The last pair has its offset below its size, so comparing the two is not enough:
    // the sign must be checked too.
    const Case cases[] = {{true, 0, 8}, {false, 9, 8}, {false, -1, 8}, {false, 0, -1}, {false, -4, -2}};
    for (const Case &c : cases) {
        FakePort port;
        port.readexist_chunks = {"abc\x03"};
        auto printer = printer_on(port, "ML-310");
        unsigned char buffer[16];
        int got = 77;
        EXPECT_EQ(ReadDataEOF(printer.get(), c.null_buffer ? nullptr : buffer, c.offset, c.size, 0, 3, &got), -1);
        // The refusal must come before the port is touched, or waiting reply bytes would be lost.
        EXPECT_EQ(port.readexist_calls, 0);
        EXPECT_EQ(got, 77);
    }
}

TEST(ReadUntilTerminator, AFailingReadEndsWithItsCode) {
    FakePort port;
    port.readexist_chunks = {"ab"};
    // The first call delivers "ab", the second succeeds with nothing new, and the third fails. Its
    // code is returned as it is, and the 2 bytes already stored stay counted.
    port.readexist_results = {0, 0, 995};
    auto printer = printer_on(port, "ML-310");
    unsigned char buffer[8];
    int got = 0;
    EXPECT_EQ(ReadDataEOF(printer.get(), buffer, 0, 8, 0, 3, &got), 995);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(port.readexist_calls, 3);
}

// A silent port is asked eleven times before the call gives up with -332. The lower bound of 200
// ms comes to 20 ms for each of the ten gaps between polls, so a loop that did not wait would
// fail.
TEST(ReadUntilTerminator, PollsElevenTimes) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    unsigned char buffer[8];
    int got = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadDataEOF(printer.get(), buffer, 0, 8, 0, 3, &got), -332);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(port.readexist_calls, 11);
    EXPECT_GE(ms, 200);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(got, 0);
}

}  // namespace
