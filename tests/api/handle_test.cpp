// Handles the library did not hand out, or has taken back, are refused with
// -6 without being read; calls on one printer from several threads run one
// after another, each whole; a destroy or a kill from another thread ends a
// send that waits for a printer that has stopped reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/tagged_labels.h"
#include "support/temp_dir.h"
#include "support/test_printer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opened in binary, so that the "\r\n" line ends reach the comparisons unchanged. A file that
// cannot be opened gives an empty string, so a missing file shows up as a mismatch in the caller's
// EXPECT_EQ.
std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One byte of payload for the write-like calls; each of them passes 1 as its count.
const unsigned char kByte[] = {0x41};

// Every export that takes a printer handle, with arguments that would work
// on an open printer.
const std::vector<std::pair<const char *, std::function<int(Printer *)>>> &printer_calls() {
    // Built on the first call and shared by later ones. The out parameters are real locals, so
    // that a -6 can only speak of the handle: a null one can give -1 instead, as GetPrinterPort
    // does. PrinterDestroy stands last, so a handle wrongly accepted would meet the other calls
    // before it was destroyed.
    static const std::vector<std::pair<const char *, std::function<int(Printer *)>>> calls = {
        {"PortOpen", [](Printer *p) { return PortOpen(p, "FILE,never-made.prn"); }},
        {"PortClose", [](Printer *p) { return PortClose(p); }},
        {"GetPrinterPort",
         [](Printer *p) {
             moze_io_port *port = nullptr;
             return GetPrinterPort(p, &port);
         }},
        {"WriteData", [](Printer *p) { return WriteData(p, kByte, 1); }},
        {"WriteDataCounted",
         [](Printer *p) {
             int n = 0;
             return WriteDataCounted(p, kByte, 1, &n);
         }},
        {"ReadData",
         [](Printer *p) {
             unsigned char b[4];
             int n = 0;
             return ReadData(p, b, 4, &n);
         }},
        {"DirectIO",
         [](Printer *p) {
             unsigned char b[4];
             int n = 0;
             return DirectIO(p, kByte, 1, b, 4, &n);
         }},
        {"ReadDataEOF",
         [](Printer *p) {
             unsigned char b[4];
             int n = 0;
             return ReadDataEOF(p, b, 0, 4, 0, 3, &n);
         }},
        {"SendPending", [](Printer *p) { return SendPending(p); }},
        {"GetPendingBytes",
         [](Printer *p) {
             int n = 0;
             return GetPendingBytes(p, &n);
         }},
        {"KVAD_Setup", [](Printer *p) { return KVAD_Setup(p, 60, 40, 4, 8, 1, 3, 0); }},
        {"KVAD_ClearBuffer", [](Printer *p) { return KVAD_ClearBuffer(p); }},
        {"KVAD_Print", [](Printer *p) { return KVAD_Print(p, 1, 1); }},
        {"KVAD_Feed", [](Printer *p) { return KVAD_Feed(p, 10); }},
        {"KVAD_Home", [](Printer *p) { return KVAD_Home(p); }},
        {"KVAD_Text", [](Printer *p) { return KVAD_Text(p, 0, 0, 1, 0, 1, 1, "x"); }},
        {"KVAD_Block", [](Printer *p) { return KVAD_Block(p, 0, 0, 100, 100, 1, 0, 1, 1, 0, 0, "x"); }},
        {"KVAD_BarCode", [](Printer *p) { return KVAD_BarCode(p, 0, 0, 0, 40, 0, 0, 2, 2, "1"); }},
        {"KVAD_QrCode", [](Printer *p) { return KVAD_QrCode(p, 0, 0, 1, 4, 0, 0, 2, 0, "x"); }},
        {"KVAD_PDF417", [](Printer *p) { return KVAD_PDF417(p, 0, 0, 100, 100, 0, "", "x"); }},
        {"KVAD_Box", [](Printer *p) { return KVAD_Box(p, 0, 0, 10, 10, 1); }},
        {"KVAD_BitMap", [](Printer *p) { return KVAD_BitMap(p, 0, 0, 0, "none.png"); }},
        {"KVAD_SetDither", [](Printer *p) { return KVAD_SetDither(p, MOZE_DITHER_THRESHOLD); }},
        {"KVAD_BitMapData", [](Printer *p) { return KVAD_BitMapData(p, 0, 0, 0, kByte, 1); }},
        {"KVAD_BitMapPixels",
         [](Printer *p) { return KVAD_BitMapPixels(p, 0, 0, 0, 1, 1, 1, MOZE_PIXELS_GRAY8, kByte); }},
        {"KVAD_TextPicture", [](Printer *p) { return KVAD_TextPicture(p, 0, 0, "DejaVu Sans", 40, 0, 0, "x"); }},
        {"KVAD_BitMapSize",
         [](Printer *p) {
             int w, h, mw, mh;
             return KVAD_BitMapSize(p, "none.png", &w, &h, &mw, &mh);
         }},
        {"KVAD_GetPrinterStatus",
         [](Printer *p) {
             int s = 0;
             return KVAD_GetPrinterStatus(p, &s);
         }},
        {"KVAD_WaitPrinted",
         [](Printer *p) {
             int s = 0;
             return KVAD_WaitPrinted(p, 10, &s);
         }},
        {"KVAD_GetSN",
         [](Printer *p) {
             char sn[32] = {};
             return KVAD_GetSN(p, sn);
         }},
        {"PrinterDestroy", [](Printer *p) { return PrinterDestroy(p); }},
    };
    return calls;
}

// Every port operation, and destroy.
const std::vector<std::pair<const char *, std::function<int(moze_io_port *)>>> &port_calls() {
    // Same arrangement as the printer table: valid local buffers and counts, and destroy at the
    // end.
    static const std::vector<std::pair<const char *, std::function<int(moze_io_port *)>>> calls = {
        {"set_uri", [](moze_io_port *p) { return moze_io_set_uri(p, "moze:/dev/bus/FILE/x"); }},
        {"get_uri",
         [](moze_io_port *p) {
             char t[256];
             int n = 0;
             return moze_io_get_uri(p, t, sizeof t, &n);
         }},
        {"open", [](moze_io_port *p) { return moze_io_open(p); }},
        {"close", [](moze_io_port *p) { return moze_io_close(p); }},
        {"kill", [](moze_io_port *p) { return moze_io_kill(p); }},
        {"flush", [](moze_io_port *p) { return moze_io_flush(p); }},
        {"set_timeout", [](moze_io_port *p) { return moze_io_set_timeout(p, moze_io_timeout{}); }},
        {"get_timeout",
         [](moze_io_port *p) {
             moze_io_timeout t{};
             return moze_io_get_timeout(p, &t);
         }},
        {"write",
         [](moze_io_port *p) {
             int n = 0;
             return moze_io_write(p, kByte, 0, 1, &n);
         }},
        {"read",
         [](moze_io_port *p) {
             unsigned char b[4];
             int n = 0;
             return moze_io_read(p, b, 0, 4, &n);
         }},
        {"readexist",
         [](moze_io_port *p) {
             unsigned char b[4];
             int n = 0;
             return moze_io_readexist(p, b, 0, 4, &n);
         }},
        {"control",
         [](moze_io_port *p) {
             int n = 0;
             // Both buffers are null with a length of zero; the returned count still has a place
             // to go.
             return moze_io_control(p, 1, 0, nullptr, 0, nullptr, 0, &n);
         }},
        {"destroy", [](moze_io_port *p) { return moze_io_port_destroy(p); }},
    };
    return calls;
}

void expect_every_printer_call_refuses(Printer *handle, const std::string &what) {
    // EXPECT rather than ASSERT, so that one call that accepts the handle does not hide the
    // results of those after it.
    for (const auto &call : printer_calls()) EXPECT_EQ(call.second(handle), -6) << call.first << " with " << what;
}

void expect_every_port_call_refuses(moze_io_port *port, const std::string &what) {
    for (const auto &call : port_calls()) EXPECT_EQ(call.second(port), -6) << call.first << " with " << what;
}

// Pointers that were never handles: low addresses that no system maps
// (reading one would crash), and memory that looks like a printer or port
// record (a signature, then pointers to nowhere).
TEST(Handles, PointersThatWereNeverHandlesGiveMinus6UnRead) {
    // A fixed seed: each run tries the same eight addresses and the same look-alike words, so a
    // failure can be repeated.
    std::mt19937 random(2512);
    // The range starts at 1, which leaves the null handle out of this test.
    std::uniform_int_distribution<std::uintptr_t> low(1, 0xFFFF);
    for (int i = 0; i < 8; ++i) {
        const std::uintptr_t address = low(random);
        expect_every_printer_call_refuses(reinterpret_cast<Printer *>(address), "address " + std::to_string(address));
        expect_every_port_call_refuses(reinterpret_cast<moze_io_port *>(address), "address " + std::to_string(address));
    }
    std::vector<std::uint32_t> look_alike(64);
    // The low bit makes each word non-zero, so code that did read the record would find no null
    // pointer to stop at, but would follow a wild one.
    for (std::uint32_t &word : look_alike) word = static_cast<std::uint32_t>(random()) | 1u;
    // Only the first word changes between the two rounds: 1184 for the printer calls, then 60 for
    // the port calls. The other 63 words stay as they were filled.
    look_alike[0] = 1184;
    expect_every_printer_call_refuses(reinterpret_cast<Printer *>(look_alike.data()), "a record signed 1184");
    look_alike[0] = 60;
    expect_every_port_call_refuses(reinterpret_cast<moze_io_port *>(look_alike.data()), "a record signed 60");

    // A live printer's address is its handle; nothing else about it is.
    Printer *live = nullptr;
    ASSERT_EQ(PrinterCreator(&live, "ML-310"), 0);
    // The cast to char moves the address by one byte, to a place inside or just past the live
    // object. Being near a valid handle is not enough; the address has to match exactly.
    expect_every_printer_call_refuses(reinterpret_cast<Printer *>(reinterpret_cast<char *>(live) + 1), "live + 1");
    // The address is live here but belongs to the other kind of handle, so the port calls must
    // tell printers from ports and not just known addresses from unknown ones.
    expect_every_port_call_refuses(reinterpret_cast<moze_io_port *>(live), "a printer as a port");
    // The refused calls included PrinterDestroy and moze_io_port_destroy on pointers to or into
    // this printer. A 0 here shows that none of them took it away.
    EXPECT_EQ(PrinterDestroy(live), 0);
}

// The memory of a destroyed printer or port is freed: a call that read it
// would be an invalid read (the sanitizer build reports it).
TEST(Handles, DestroyedPrintersAndTheirPortsGiveMinus6UnRead) {
    moze::test::TempDir dir;
    Printer *first = nullptr;
    Printer *second = nullptr;
    ASSERT_EQ(PrinterCreator(&first, "ML-310"), 0);
    ASSERT_EQ(PrinterCreator(&second, "ML-310"), 0);
    ASSERT_EQ(PortOpen(first, ("FILE," + dir.path("first.prn")).c_str()), 0);
    ASSERT_EQ(PortOpen(second, ("FILE," + dir.path("second-a.prn")).c_str()), 0);
    // The port pointers are fetched while both printers are open; once a port or its printer has
    // gone, GetPrinterPort no longer hands them out.
    moze_io_port *first_port = nullptr;
    moze_io_port *replaced_port = nullptr;
    ASSERT_EQ(GetPrinterPort(first, &first_port), 0);
    ASSERT_EQ(GetPrinterPort(second, &replaced_port), 0);
    // A new PortOpen destroys the port the printer had, even for a setting
    // it then refuses (which makes no port that could reuse the memory).
    ASSERT_EQ(PortOpen(second, "NOPE,1"), -301);
    // Destroying the printer takes its open port along, which is what makes first_port stale
    // without a moze_io_port_destroy.
    ASSERT_EQ(PrinterDestroy(first), 0);

    expect_every_printer_call_refuses(first, "a destroyed printer");
    expect_every_port_call_refuses(first_port, "the port of a destroyed printer");
    expect_every_port_call_refuses(replaced_port, "a port PortOpen replaced");
    expect_every_printer_call_refuses(reinterpret_cast<Printer *>(first_port), "a destroyed port as a printer");
    // Opened only after the stale pointers have been tried. A new port could be given the freed
    // address of replaced_port or first_port, and the old pointer would then be a valid handle
    // again.
    ASSERT_EQ(PortOpen(second, ("FILE," + dir.path("second-b.prn")).c_str()), 0);

    // The other printer never noticed.
    EXPECT_EQ(KVAD_Home(second), 0);
    EXPECT_EQ(PrinterDestroy(second), 0);
    // There was no PortClose, so these six bytes also show that PrinterDestroy alone leaves a
    // finished file behind.
    EXPECT_EQ(file_bytes(dir.path("second-b.prn")), "HOME\r\n");
}

TEST(Handles, APrinterHandsOutItsOpenPortAndKeepsIt) {
    moze::test::TempDir dir;
    const std::string path = dir.path("label.prn");
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-310"), 0);
    // Preset to a non-null address that is no port, so that the null found afterwards must have
    // been stored by the failing call.
    moze_io_port *port = reinterpret_cast<moze_io_port *>(&printer);
    EXPECT_EQ(GetPrinterPort(printer, &port), -309);
    EXPECT_EQ(port, nullptr);
    // The printer has no open port at this point, yet the result is -1 and not -309: the missing
    // out parameter is reported first.
    EXPECT_EQ(GetPrinterPort(printer, nullptr), -1);
    EXPECT_EQ(PortOpen(printer, "NOPE,1"), -301);
    // A refused setting leaves the printer as it was, valid but without a port, hence -309 again
    // rather than -6.
    EXPECT_EQ(GetPrinterPort(printer, &port), -309);

    ASSERT_EQ(PortOpen(printer, ("FILE," + path).c_str()), 0);
    ASSERT_EQ(GetPrinterPort(printer, &port), 0);
    ASSERT_NE(port, nullptr);
    char uri[256] = {};
    int length = 0;
    ASSERT_EQ(moze_io_get_uri(port, uri, sizeof uri, &length), 0);
    EXPECT_NE(std::string(uri).find("FILE"), std::string::npos) << uri;
    moze_io_timeout t{};
    ASSERT_EQ(moze_io_get_timeout(port, &t), 0);
    // One field is changed in the set just read, so the other timeouts go back with the values
    // they had. Reading 1234 through the second pointer then shows that both calls reach the same
    // port.
    t.write_constant = 1234;
    ASSERT_EQ(moze_io_set_timeout(port, t), 0);
    moze_io_port *again = nullptr;
    ASSERT_EQ(GetPrinterPort(printer, &again), 0);
    EXPECT_EQ(again, port);
    moze_io_timeout back{};
    ASSERT_EQ(moze_io_get_timeout(again, &back), 0);
    EXPECT_EQ(back.write_constant, 1234);

    // The port is the printer's to destroy.
    EXPECT_EQ(moze_io_port_destroy(port), -1);
    EXPECT_EQ(KVAD_Home(printer), 0);
    EXPECT_EQ(PortClose(printer), 0);
    // After the close the printer handle still works, so the answer is "not open" (-309) and not
    // "bad handle" (-6).
    EXPECT_EQ(GetPrinterPort(printer, &port), -309);
    EXPECT_EQ(PrinterDestroy(printer), 0);
    EXPECT_EQ(file_bytes(path), "HOME\r\n");
}

constexpr int kLabelsPerThread = 500;

// Two threads print on one handle; the printer gets the lines that the same
// calls from one thread give, each whole, none lost or doubled.
TEST(Handles, TwoThreadsOnOneHandleSendEveryLineWhole) {
    moze::test::TempDir dir;
    const std::string reference = dir.path("one-thread.prn");
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-310"), 0);
    ASSERT_EQ(PortOpen(printer, ("FILE," + reference).c_str()), 0);
    // Here thread is just the tag given to the label; both sets are printed one after the other
    // from this one thread.
    for (int thread = 0; thread < 2; ++thread)
        for (int label = 0; label < kLabelsPerThread; ++label)
            ASSERT_EQ(moze::test::print_tagged_label(printer, thread, label), 0);
    ASSERT_EQ(PortClose(printer), 0);
    const std::vector<std::string> expected = moze::test::sorted_lines(file_bytes(reference));
    // Three lines a label: 2 threads x 3 lines x 500 labels = 3000 lines. The lists are compared
    // sorted because the two threads may interleave differently on each run.
    ASSERT_EQ(expected.size(), 2u * 3 * kLabelsPerThread);

    moze::test::TestPrinter wire;
    ASSERT_TRUE(wire.ok());
    // The same printer handle is reused, now with a network port, so the reference and the
    // threaded run differ in port and calling order but not in printer.
    ASSERT_EQ(PortOpen(printer, wire.setting().c_str()), 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 2; ++thread) {
        // The loop variable is captured by value, since it changes while the threads run. The rest
        // is captured by reference and outlives them because of the joins below.
        threads.emplace_back([&, thread] {
            for (int label = 0; label < kLabelsPerThread; ++label)
                failures += moze::test::print_tagged_label(printer, thread, label) != 0;
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Interleaving moves lines around but does not change their total length, so the size of the
    // reference file is the exact number of bytes to wait for.
    const std::size_t total = file_bytes(reference).size();
    EXPECT_TRUE(wire.wait_received(total, 5000));
    EXPECT_EQ(PrinterDestroy(printer), 0);
    EXPECT_EQ(moze::test::sorted_lines(wire.received()), expected);
}

// Far below the write budget of 30000 that StalledSend sets, so a send that merely ran out of time
// could not pass for one that was stopped.
constexpr long long kStopBoundMs = 100;

// A send of a few megabytes to a printer that takes nothing: it waits in
// the port's write (under a long budget) until something ends it.
struct StalledSend {
    // Checks here are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. The test that makes a StalledSend has to end the send, join it
    // through join_ms_after and destroy the printer; the struct has no destructor for that.
    explicit StalledSend(moze::test::TestPrinter &wire) {
        EXPECT_EQ(PrinterCreator(&printer, "ML-310"), 0);
        EXPECT_EQ(PortOpen(printer, wire.setting().c_str()), 0);
        moze_io_port *port = nullptr;
        EXPECT_EQ(GetPrinterPort(printer, &port), 0);
        moze_io_timeout t{};
        EXPECT_EQ(moze_io_get_timeout(port, &t), 0);
        // With no part that depends on the amount of data, the constant alone sets the budget.
        t.write_multiplier = 0;
        t.write_constant = 30000;
        EXPECT_EQ(moze_io_set_timeout(port, t), 0);
        // Reading stops before the sender starts, so that the printer does not drain the data and
        // let the send finish.
        wire.set_reading(false);
        sender = std::thread([this] {
            // The result and the time are plain members, written before the atomic flag is set. A
            // thread that sees returned as true, or has joined the sender, may read them.
            result = WriteData(printer, data.data(), static_cast<int>(data.size()));
            returned_at = Clock::now();
            returned = true;
        });
        // Long enough for the socket buffers to fill and the write to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(returned.load()) << "the send did not stall";
    }
    // Joins first, because returned_at may be read only once the sender has finished. The time is
    // the one the sender noted itself, so a late join does not lengthen it. To be called once: a
    // thread cannot be joined twice.
    long long join_ms_after(Clock::time_point stop) {
        sender.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(returned_at - stop).count();
    }

    // Eight megabytes (8 x 1048576 bytes), meant to exceed what the socket buffers take in. The
    // parentheses matter: in braces the two numbers would be taken as elements.
    const std::vector<unsigned char> data = std::vector<unsigned char>(8u << 20, 'x');
    Printer *printer = nullptr;
    // Empty until the constructor's body assigns it. By then the members declared below, which the
    // thread writes to, have been initialised.
    std::thread sender;
    std::atomic<bool> returned{false};
    int result = -1;
    Clock::time_point returned_at;
};

TEST(Handles, AKillThroughThePrintersPortEndsAStalledSend) {
    moze::test::TestPrinter wire;
    ASSERT_TRUE(wire.ok());
    StalledSend send(wire);
    moze_io_port *port = nullptr;
    ASSERT_EQ(GetPrinterPort(send.printer, &port), 0);  // not held up by the send
    // Taken before the kill, so the bound covers the kill call itself as well as the sender's way
    // out.
    const Clock::time_point killed = Clock::now();
    EXPECT_EQ(moze_io_kill(port), 0);
    EXPECT_LT(send.join_ms_after(killed), kStopBoundMs);
    EXPECT_EQ(send.result, 0);  // a killed write ends with what went out
    wire.set_reading(true);
    // The kill ended the write but left the printer a valid handle, which still has to be
    // destroyed here.
    EXPECT_EQ(PrinterDestroy(send.printer), 0);
}

TEST(Handles, ADestroyFromAnotherThreadEndsAStalledSendAndWaitsForIt) {
    moze::test::TestPrinter wire;
    ASSERT_TRUE(wire.ok());
    StalledSend send(wire);
    // A third thread waits for its turn on the handle.
    std::atomic<int> waiter_result{1};
    std::thread waiter([&] { waiter_result = KVAD_Home(send.printer); });
    // Gives the waiter time to enter the library and queue behind the send. Starting only after
    // the destroy, it would get -6 as well, and the test would show nothing about waiting calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The starting value 1 is neither the 0 of a successful KVAD_Home nor the -6 expected later,
    // so it means that the call has not come back.
    EXPECT_EQ(waiter_result.load(), 1) << "the second call did not wait for the first";
    const Clock::time_point destroying = Clock::now();
    EXPECT_EQ(PrinterDestroy(send.printer), 0);
    // The destroy returned only after both calls had.
    EXPECT_TRUE(send.returned.load());
    waiter.join();
    // The waiter was let in with a handle that was valid when it called, but by its turn the
    // printer was being destroyed, so it is refused like a late caller.
    EXPECT_EQ(waiter_result.load(), -6);
    // The sender is joined only now, after the waiter, but the measure uses the time it recorded
    // on return.
    EXPECT_LT(send.join_ms_after(destroying), kStopBoundMs);
    EXPECT_EQ(send.result, 0);
    // send.printer still holds the old address, so a second destroy is tried on it and must be
    // refused rather than free the memory twice.
    EXPECT_EQ(PrinterDestroy(send.printer), -6);
    EXPECT_EQ(KVAD_Home(send.printer), -6);
    wire.set_reading(true);
}

}  // namespace
