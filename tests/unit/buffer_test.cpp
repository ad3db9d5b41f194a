// The command buffer: room steps, growth, appending and sending.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "label/buffer.h"
#include "mozelabel/label.h"
#include "support/fake_printer.h"

namespace {

using moze::test::FakePort;
using moze::test::ForgedPrinter;
using moze::test::printer_on;

// The length bounds the string, not a NUL: a full buffer has no zero byte after its contents.
std::string pending(const Printer *printer) {
    const CommandBuffer &b = printer->context->buffer;
    return std::string(reinterpret_cast<const char *>(b.data), static_cast<std::size_t>(b.length));
}

// The buffer's rule is that every byte from length up to capacity is zero. Growth, appending and
// sending must all keep it, so many tests below end with this check. A full buffer has no tail and
// passes.
bool tail_is_zero(const Printer *printer) {
    const CommandBuffer &b = printer->context->buffer;
    for (std::int32_t i = b.length; i < b.capacity; ++i) {
        if (b.data[i] != 0) return false;
    }
    return true;
}

// Puts n waiting bytes in the buffer, as a failed send would leave them.
void fill(Printer *printer, int n) {
    // The filler is not zero, so waiting bytes can't be mistaken for the tail. A failed ASSERT in
    // here leaves just this helper, not the test that called it.
    std::string bytes(static_cast<std::size_t>(n), 'x');
    ASSERT_EQ(moze::append_bytes(printer->context, bytes.data(), bytes.size()), 0);
}

TEST(CommandBuffer, StartsAsZeroBytesOfTwoHundredFiftySix) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    const CommandBuffer &b = printer->context->buffer;
    EXPECT_EQ(b.capacity, 256);
    EXPECT_EQ(b.length, 0);
    EXPECT_TRUE(tail_is_zero(printer.get()));
}

// Free space is the capacity of 256 less the waiting bytes, and one step is 128.
struct ReserveCase {
    int waiting;
    int threshold;
    int capacity_after;
};

class ReserveLineSpaceTest : public ::testing::TestWithParam<ReserveCase> {};

// Space equal to the threshold is enough: 224 waiting leave 32 free and the capacity stays 256,
// while 225 leave 31 and it becomes 384. The bytes already waiting must survive the step.
TEST_P(ReserveLineSpaceTest, TakesOneStepOnlyBelowTheThreshold) {
    const ReserveCase c = GetParam();
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    fill(printer.get(), c.waiting);
    const std::string before = pending(printer.get());
    EXPECT_EQ(moze::ReserveLineSpace(printer->context, c.threshold), 0);
    EXPECT_EQ(printer->context->buffer.capacity, c.capacity_after);
    EXPECT_EQ(pending(printer.get()), before);
    EXPECT_TRUE(tail_is_zero(printer.get()));
}

INSTANTIATE_TEST_SUITE_P(Steps, ReserveLineSpaceTest,
                         ::testing::Values(ReserveCase{0, 32, 256}, ReserveCase{100, 32, 256},
                                           ReserveCase{224, 32, 256}, ReserveCase{225, 32, 384},
                                           ReserveCase{230, 32, 384}, ReserveCase{256, 32, 384},
                                           ReserveCase{160, 96, 256}, ReserveCase{161, 96, 384}));

// needed is the amount to add, not the free space wanted. It is rounded up to a multiple of 128
// and added to the 256: 332 becomes 384 and gives 640, 1052 becomes 1152 and gives 1408.
struct GrowCase {
    std::size_t needed;
    int capacity_after;
};

class GrowCommandBufferTest : public ::testing::TestWithParam<GrowCase> {};

TEST_P(GrowCommandBufferTest, RoundsUpToSteps) {
    const GrowCase c = GetParam();
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // The ten bytes have no part in the sum; they show that growth keeps what is waiting.
    fill(printer.get(), 10);
    EXPECT_EQ(moze::GrowCommandBuffer(printer->context, c.needed), 0);
    EXPECT_EQ(printer->context->buffer.capacity, c.capacity_after);
    EXPECT_EQ(pending(printer.get()), std::string(10, 'x'));
    EXPECT_TRUE(tail_is_zero(printer.get()));
}

// Growth happens even with room to spare; 0 changes nothing.
INSTANTIATE_TEST_SUITE_P(Steps, GrowCommandBufferTest,
                         ::testing::Values(GrowCase{0, 256}, GrowCase{1, 384}, GrowCase{128, 384}, GrowCase{129, 512},
                                           GrowCase{332, 640}, GrowCase{1052, 1408}));

TEST(CommandBuffer, GrowthBeyondAnInt32FailsAndChangesNothing) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    fill(printer.get(), 7);
    // The address is kept to show that a refused growth doesn't move the data either.
    unsigned char *data = printer->context->buffer.data;
    EXPECT_EQ(moze::GrowCommandBuffer(printer->context, static_cast<std::size_t>(INT32_MAX)), -9);
    // Rounding SIZE_MAX up by adding 127 would wrap to a small number, so the limit has to be
    // checked before the rounding.
    EXPECT_EQ(moze::GrowCommandBuffer(printer->context, SIZE_MAX), -9);
    EXPECT_EQ(printer->context->buffer.capacity, 256);
    EXPECT_EQ(printer->context->buffer.data, data);
    EXPECT_EQ(pending(printer.get()), std::string(7, 'x'));
}

TEST(CommandBuffer, AFixedCommandWhoseRoomCannotBeHadGivesMinus9) {
    // A buffer at the largest capacity an int32 can count cannot take a
    // step more: the frame stops with -9 before the model check, and nothing
    // is touched or sent.
    FakePort port;
    auto printer = printer_on(port, "MR-58");
    // The capacity and length set below are far larger than the real block, so nothing may write
    // through them. The saved copy must go back before the printer is destroyed.
    CommandBuffer saved = printer->context->buffer;
    printer->context->buffer.capacity = INT32_MAX - 8;
    printer->context->buffer.length = INT32_MAX - 16;
    // Only 8 bytes are free, fewer than the 32 asked for, and a further 128 would take the
    // capacity past INT32_MAX.
    EXPECT_EQ(moze::ReserveLineSpace(printer->context, 32), -9);
    EXPECT_EQ(KVAD_Home(printer.get()), -9);
    EXPECT_EQ(KVAD_Setup(printer.get(), 1, 1, 1, 1, 1, 1, 1), -9);
    EXPECT_EQ(printer->context->buffer.capacity, INT32_MAX - 8);
    EXPECT_EQ(printer->context->buffer.length, INT32_MAX - 16);
    EXPECT_EQ(printer->context->buffer.data, saved.data);
    EXPECT_TRUE(port.writes.empty());
    printer->context->buffer = saved;
}

// Growth adds the whole rounded need, not the shortage. With 230 waiting and 10 of content, 42
// bytes are needed and 26 are free; the capacity grows by 128, not by the missing 16 rounded in
// some other way.
TEST(CommandBuffer, ContentRoomStepGrowsByContentPlus32) {
    struct Case {
        int waiting;
        std::size_t content;
        int capacity_after;
    };
    const Case cases[] = {
        {0, 224, 256},   // 256 free, 256 needed
        {0, 225, 640},   // 257 needed: grows by 384
        {0, 300, 640},   // 332 rounded up to 384
        {200, 10, 256},  // 56 free, 42 needed
        {230, 10, 384},  // 26 free, 42 needed: grows by 128
    };
    for (const Case &c : cases) {
        FakePort port;
        auto printer = printer_on(port, "ML-310");
        fill(printer.get(), c.waiting);
        EXPECT_EQ(moze::reserve_for_content(printer->context, c.content), 0);
        EXPECT_EQ(printer->context->buffer.capacity, c.capacity_after) << c.waiting << " + " << c.content;
    }
}

TEST(CommandBuffer, AppendLineGrowsToFitALineLongerThanTheFreeSpace) {
    // 65 bytes with 40 free: the line still goes in whole.
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    fill(printer.get(), 216);
    const std::string text(59, 'a');
    // "BOX " is 4 bytes, the text 59 and the line end 2. With the 216 waiting that makes 281, so
    // one step to 384 is enough.
    ASSERT_EQ(moze::append_line(printer->context, "BOX %s\r\n", text.c_str()), 0);
    EXPECT_EQ(pending(printer.get()), std::string(216, 'x') + "BOX " + text + "\r\n");
    EXPECT_EQ(printer->context->buffer.capacity, 384);
    EXPECT_TRUE(tail_is_zero(printer.get()));
}

TEST(CommandBuffer, AppendLineFillsTheFreeSpaceToTheLastByte) {
    // 40 free: a line of 40 bytes takes them without growing, although its
    // formatting needs a 41st for the NUL.
    struct Case {
        std::size_t line;
        int capacity_after;
    };
    for (const Case c : {Case{39, 256}, Case{40, 256}, Case{41, 384}}) {
        FakePort port;
        auto printer = printer_on(port, "ML-310");
        fill(printer.get(), 216);
        // Two bytes of each line are its CR LF. At 40 the text has 38 bytes and 216 + 40 fills the
        // 256 exactly; at 41 the sum is 257 and a step is taken.
        const std::string text(c.line - 2, 'k');
        ASSERT_EQ(moze::append_line(printer->context, "%s\r\n", text.c_str()), 0) << c.line;
        EXPECT_EQ(pending(printer.get()), std::string(216, 'x') + text + "\r\n") << c.line;
        EXPECT_EQ(printer->context->buffer.capacity, c.capacity_after) << c.line;
        EXPECT_TRUE(tail_is_zero(printer.get())) << c.line;
    }
}

TEST(CommandBuffer, AppendLineFormatsLongLinesAtFullLength) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // Five more bytes follow the text, so the lines are 259, 260, 261 and 5005 bytes long. The
    // number after the text shows that nothing was cut off and that the later argument was still
    // read correctly.
    for (std::size_t length : {254u, 255u, 256u, 5000u}) {
        const std::string text(length, 'q');
        ASSERT_EQ(moze::append_line(printer->context, "%s|%d\r\n", text.c_str(), -7), 0);
        EXPECT_EQ(pending(printer.get()), text + "|-7\r\n");
        // Sending empties the buffer, so the next length starts with nothing waiting.
        EXPECT_EQ(moze::SendCommandBuffer(printer.get()), 0);
        EXPECT_TRUE(tail_is_zero(printer.get()));
    }
}

TEST(CommandBuffer, NoDataAreaGivesMinus2) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    // The real pointer is put back at the end, so the printer still has its data area when it is
    // destroyed.
    CommandBuffer saved = printer->context->buffer;
    printer->context->buffer.data = nullptr;
    EXPECT_EQ(moze::append_line(printer->context, "HOME\r\n"), -2);
    EXPECT_EQ(printer->context->buffer.length, 0);
    printer->context->buffer = saved;
}

// sent is how many bytes the port claims to have taken when the write fails, and left is what must
// then stay in the buffer. The name becomes part of the test's name.
struct SendCase {
    const char *name;
    int code;
    int sent;
    const char *left;
};

class SendCommandBufferTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendCommandBufferTest, KeepsOnlyWhatDidNotGoOut) {
    const SendCase c = GetParam();
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    ASSERT_EQ(moze::append_line(printer->context, "CLS\r\nHOME\r\n"), 0);
    // One result is scripted for the first write, so the second send below succeeds.
    port.write_results = {c.code};
    port.write_sent_on_failure = {c.sent};
    EXPECT_EQ(moze::SendCommandBuffer(printer.get()), c.code);
    // The command is 11 bytes. After 3 sent, "CLS" is gone and the 8 bytes from its CR LF on move
    // to the front. A claim of 99 counts as all 11, since taking off more would make the length
    // negative.
    EXPECT_EQ(pending(printer.get()), c.left);
    EXPECT_TRUE(tail_is_zero(printer.get()));
    // A failure is handed back after one attempt; sending again is up to the caller.
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], "CLS\r\nHOME\r\n");
    // The next send carries the rest, so the wire holds every byte once.
    EXPECT_EQ(moze::SendCommandBuffer(printer.get()), 0);
    EXPECT_EQ(port.wire, "CLS\r\nHOME\r\n");
    EXPECT_EQ(printer->context->buffer.length, 0);
}

INSTANTIATE_TEST_SUITE_P(Results, SendCommandBufferTest,
                         ::testing::Values(SendCase{"ok", 0, 0, ""},
                                           SendCase{"nothing_sent", -322, 0, "CLS\r\nHOME\r\n"},
                                           SendCase{"prefix_sent", -322, 3, "\r\nHOME\r\n"},
                                           SendCase{"all_but_one", 121, 10, "\n"},
                                           SendCase{"overreported", -321, 99, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandFrame, ChecksHandleThenPort) {
    FakePort port;
    auto printer = printer_on(port, "ML-310");
    EXPECT_EQ(moze::check_open_printer(nullptr), -6);
    EXPECT_EQ(moze::check_open_printer(printer.get()), 0);
    printer->port_open = false;
    EXPECT_EQ(moze::check_open_printer(printer.get()), -309);
    // The signature does not make a handle: only one the library handed out is.
    printer->port_open = true;
    // The port is marked open again before this, so -6 can come only from the handle check and not
    // from the port.
    ForgedPrinter forged(*printer);
    EXPECT_EQ(moze::check_open_printer(forged.get()), -6);
}

TEST(CommandFrame, RotationIndexToDegrees) {
    // Only 1, 2 and 3 turn anything. 90 is not an index and gives 0, and INT32_MIN would overflow
    // if it were multiplied by 90 unchecked.
    const int cases[][2] = {{0, 0}, {1, 90}, {2, 180}, {3, 270}, {4, 0}, {-1, 0}, {90, 0}, {INT32_MIN, 0}};
    for (const auto &c : cases) EXPECT_EQ(moze::rotation_degrees(c[0]), c[1]) << c[0];
}

}  // namespace
