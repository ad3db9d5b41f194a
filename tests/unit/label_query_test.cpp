// Status and serial-number queries against a fake port that answers from a script.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "mozelabel/label.h"
#include "support/fake_printer.h"

namespace {

using moze::test::FakePort;
using moze::test::printer_on;
using Clock = std::chrono::steady_clock;

long elapsed_ms(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

struct StatusCase {
    const char *name;
    // A std::string rather than a C string, because a zero byte must be able to stand as an answer
    // of length one.
    std::string answer;
    int read_result;
    int code;
    int status;
};

class PrinterStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PrinterStatus, SendsTheRequestAndReadsOneByte) {
    const StatusCase c = GetParam();
    FakePort port;
    port.read_data = c.answer;
    port.read_result = c.read_result;
    auto printer = printer_on(port, "ML-310");
    // No case expects this value, so the check below fails if the call leaves status untouched; a
    // failed read without a byte must still store 255.
    int status = -12345;
    const auto start = Clock::now();
    EXPECT_EQ(KVAD_GetPrinterStatus(printer.get(), &status), c.code);
    // The fake port has its answer ready, so the wait comes from the call itself, in the failing
    // cases too.
    EXPECT_GE(elapsed_ms(start), 95);
    EXPECT_EQ(status, c.status);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], std::string("\x1b\x21\x3f\x0d\x0a", 5));
    ASSERT_EQ(port.read_counts.size(), 1u);
    EXPECT_EQ(port.read_counts[0], 1);
}

// The byte is taken as unsigned, so 0x80 gives 128 and not -128. A read that succeeds without a
// byte becomes -332, while a failing read keeps its own code: 121 comes back as 121, and the byte
// 7 that came with it is still stored.
INSTANTIATE_TEST_SUITE_P(Answers, PrinterStatus,
                         ::testing::Values(StatusCase{"byte_04", "\x04", 0, 0, 4},
                                           StatusCase{"byte_00", std::string(1, '\0'), 0, 0, 0},
                                           StatusCase{"byte_80_is_positive", "\x80", 0, 0, 128},
                                           StatusCase{"byte_ff", "\xff", 0, 0, 255},
                                           StatusCase{"only_first_byte", "\x12\x34", 0, 0, 0x12},
                                           StatusCase{"no_byte_success_is_timeout", "", 0, -332, 255},
                                           StatusCase{"no_byte_read_failed", "", -331, -331, 255},
                                           StatusCase{"byte_and_failure", "\x07", 121, 121, 7}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PrinterStatusFrame, FailedRequestLeavesStatusAndKeepsTheRequest) {
    FakePort port;
    port.write_results = {-322};
    port.read_data = "\x04";
    auto printer = printer_on(port, "ML-310");
    // Unlike a failed read, which stores 255, a failed write must leave this 99 alone and never
    // reach the read.
    int status = 99;
    EXPECT_EQ(KVAD_GetPrinterStatus(printer.get(), &status), -322);
    EXPECT_EQ(status, 99);
    EXPECT_TRUE(port.read_counts.empty());
    EXPECT_EQ(printer->context->buffer.length, 5);
    // A null status is refused before anything is written: writes still holds just the entry of
    // the first call.
    EXPECT_EQ(KVAD_GetPrinterStatus(printer.get(), nullptr), -1);
    EXPECT_EQ(port.writes.size(), 1u);
}

struct SerialCase {
    const char *name;
    std::vector<std::string> chunks;
    int code;
    std::string text;
};

class SerialNumber : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumber, DropsTheFirstByteAndEndsAtZero) {
    const SerialCase c = GetParam();
    FakePort port;
    for (const std::string &chunk : c.chunks) port.readexist_chunks.push_back(chunk);
    auto printer = printer_on(port, "ML-310");
    char text[32];
    // With no zero in the array beforehand, a terminator found below was stored by the call. It is
    // asserted before the string is built, which would otherwise read past the array.
    std::memset(text, 'Z', sizeof text);
    EXPECT_EQ(KVAD_GetSN(printer.get(), text), c.code);
    ASSERT_NE(std::memchr(text, '\0', sizeof text), nullptr);
    EXPECT_EQ(std::string(text), c.text);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], "ZZZGETSN\r\n");
}

const std::string kZero(1, '\0');

// The polls S, N0, nothing and 01 join to SN001; the first byte is dropped and the zero ends the
// number, so junk is ignored. Without a zero the result is -332, yet the text so far is kept.
// Forty letters k leave 31 and the terminator in 32 bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, SerialNumber,
    ::testing::Values(SerialCase{"eight_chars",
                                 {"\x01"
                                  "AB123456" +
                                  kZero},
                                 0,
                                 "AB123456"},
                      SerialCase{"split_over_polls", {"S", "N0", "", "01" + kZero + "junk"}, 0, "N001"},
                      SerialCase{"only_zero", {kZero}, 0, ""}, SerialCase{"silent", {}, -332, ""},
                      SerialCase{"one_byte_then_silent", {"X"}, -332, ""}, SerialCase{"no_end", {"XABC"}, -332, "ABC"},
                      SerialCase{"longer_than_32", {std::string(40, 'k')}, -332, std::string(31, 'k')}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SerialNumberTiming, SilencePollsElevenTimesTwentyMillisecondsApart) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    char text[32] = "old";
    const auto start = Clock::now();
    EXPECT_EQ(KVAD_GetSN(printer.get(), text), -332);
    const long ms = elapsed_ms(start);
    // 20 ms and eleven polls of 20 ms make 240, less 10 ms of tolerance: at least 230 ms.
    EXPECT_GE(ms, 20 + 11 * 20 - 10);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(port.readexist_calls, 11);
    EXPECT_STREQ(text, "");
}

TEST(SerialNumberTiming, AFailingReadStopsAtOnce) {
    FakePort port;
    // Two literals, because A and B are hex digits and would otherwise belong to the escape. The
    // first byte is dropped, so AB is what remains when the second read fails.
    port.readexist_chunks = {
        "\x01"
        "AB"};
    port.readexist_results = {0, -331};
    auto printer = printer_on(port, "ML-310");
    char text[32];
    EXPECT_EQ(KVAD_GetSN(printer.get(), text), -331);
    EXPECT_EQ(port.readexist_calls, 2);
    EXPECT_STREQ(text, "AB");
}

TEST(DllVersion, IsTwelveTen) { EXPECT_EQ(KVAD_GetDllVersion(), 1210); }

}  // namespace
