// Printer queues through a real CUPS server: the private cupsd that
// tests/cups/with-cupsd starts (CUPS_SERVER is its socket). Queues are added
// with lpadmin as a user would add them.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "mozex/mozex.h"
#include "os/os_spooler.h"
#include "support/saved_calls.h"
#include "support/temp_dir.h"
#include "support/test_printer.h"

namespace {

// Returns the raw std::system status, so 0 means the shell ran the command and it succeeded.
// Output is thrown away; a caller that needs the text uses capture instead.
int run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The single quotes keep the shell from interpreting characters such as ? in a URI; the name goes
// in unquoted, so it has to be a plain word. ASSERT_EQ returns from this helper alone, so after a
// failed lpadmin the calling test is marked failed but runs on.
void add_queue(const std::string &name, const std::string &uri) {
    ASSERT_EQ(run("lpadmin -p " + name + " -v '" + uri + "' -E"), 0) << name << " " << uri;
}

// Fixture for tests that need the private server. A failed assertion in SetUp keeps the test body
// from running, which is why the tests can build strings from MOZE_CUPSD_DIR without a null check.
class Cups : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("MOZE_CUPSD_DIR"), nullptr) << "run through tests/cups/with-cupsd";
        ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr);
    }
    // Runs after a failed test too, so the server that ServerNotRunning selects with cupsSetServer
    // does not carry over to the next test.
    void TearDown() override {
        cupsSetServer(nullptr);  // back to CUPS_SERVER
    }

    // Constructed before the test body, so it sees the spooler table before use_listing writes to
    // it, and destroyed after TearDown.
    moze::test::SavedCalls<moze::SpoolerCalls> saved_{moze::spooler_calls()};
};

// The system's spooler with a scripted USB listing.
const char *g_listing = "";
int g_listing_result = 0;
// Clearing the buffer and copying at most size - 1 characters keeps the text NUL-terminated; size
// must therefore be at least 1. The length is measured after any truncation: a 20-character
// listing in an 8-byte buffer gives 7 characters and a length of 7.
int scripted_listing(char *buffer, int size, int *length, int) {
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::strncpy(buffer, g_listing, static_cast<std::size_t>(size) - 1);
    *length = static_cast<int>(std::strlen(buffer));
    return g_listing_result;
}

// Keeps the pointer, not a copy, so the listing has to outlive every later call of list_usb; the
// tests pass string literals.
void use_listing(const char *listing, int result) {
    g_listing = listing;
    g_listing_result = result;
    moze::spooler_calls().list_usb = scripted_listing;
}

// One queue and what queue_setting should make of it: result is its code, and setting is the text
// it produces, empty where the queue is refused.
struct QueueCase {
    const char *name;
    const char *device_uri;
    int result;
    const char *setting;
};

TEST_F(Cups, QueueSettings) {
    const QueueCase cases[] = {
        {"sock_ip", "socket://127.0.0.1:9101", 0, "NET,127.0.0.1,9101"},
        {"sock_name", "socket://localhost", 0, "NET,127.0.0.1,9100"},
        {"serial_q", "serial:/dev/ttyS0?baud=115200", 0, "moze:/dev/bus/COM//dev/ttyS0?baudrate=115200"},
        {"usb_q", "usb://Maker/Label%20Printer?serial=A1", 0, "USB,PORT_#0001.HUB_#0004"},
        {"lp_q", "parallel:/dev/lp0", 0, "moze:/dev/bus/LPT//dev/lp0"},
        {"file_q", "file:///dev/null", 0, "moze:/dev/bus/LPT//dev/null"},
        {"lpd_q", "lpd://127.0.0.1/queue", -301, ""},
    };
    for (const QueueCase &c : cases) add_queue(c.name, c.device_uri);
    // The usb_q row expects the first of these two ports. The queues already exist at this point,
    // so the scripted listing plays no part in adding them.
    use_listing("PORT_#0001.HUB_#0004\nPORT_#0002.HUB_#0004\n", 0);
    for (const QueueCase &c : cases) {
        char port[moze::kSpoolerTextSize];
        char listing[moze::kSpoolerTextSize];
        // Reading a queue and translating it are separate steps: lpd_q is read without error and
        // yields its URI, and only queue_setting below turns it down with -301.
        ASSERT_EQ(moze::read_queue(c.name, port, listing), 0) << c.name;
        EXPECT_STREQ(port, c.device_uri) << c.name;
        // Zeroed so that a refused queue compares equal to an empty string even if the call leaves
        // the buffer alone.
        char setting[300] = {};
        EXPECT_EQ(moze::queue_setting(c.name, setting, sizeof setting), c.result) << c.name;
        EXPECT_STREQ(setting, c.setting) << c.name;
    }

    std::vector<std::string> names;
    // The callback captures nothing, so the vector travels through the context pointer and is cast
    // back inside.
    ASSERT_EQ(moze::list_queues(
                  [](const char *name, void *context) {
                      static_cast<std::vector<std::string> *>(context)->push_back(name);
                      return true;
                  },
                  &names),
              0);
    for (const QueueCase &c : cases) {
        // Looks for each name instead of comparing whole lists, because other tests add queues to
        // the same server and leave them there.
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
    }
}

// Names that contain a blank or a slash are reported like an absent queue, with ENOENT; only the
// empty name counts as a bad argument, EINVAL.
TEST_F(Cups, UnknownQueues) {
    const struct {
        const char *name;
        int result;
    } cases[] = {
        {"no_such_queue", ENOENT},
        {"with blank", ENOENT},
        {"a/b", ENOENT},
        {"", EINVAL},
    };
    for (const auto &c : cases) {
        char port[moze::kSpoolerTextSize];
        char listing[moze::kSpoolerTextSize];
        EXPECT_EQ(moze::read_queue(c.name, port, listing), c.result) << c.name;
        // port starts uninitialised, so this holds only if read_queue itself stores an empty
        // string when it fails.
        EXPECT_STREQ(port, "") << c.name;
    }
    EXPECT_TRUE(moze::unknown_queue(ENOENT));
    // A refused connection says nothing about the queue, so it must not be taken for an unknown
    // name.
    EXPECT_FALSE(moze::unknown_queue(ECONNREFUSED));
}

// A removed queue is unknown again.
TEST_F(Cups, RemovedQueue) {
    add_queue("gone_q", "socket://127.0.0.1:9102");
    void *queue = nullptr;
    // This successful open shows that the queue existed, so the ENOENT at the end comes from its
    // removal and not from a failed add.
    ASSERT_EQ(moze::os::spooler_open("gone_q", &queue), 0);
    moze::os::spooler_close(queue);
    ASSERT_EQ(run("lpadmin -x gone_q"), 0);
    EXPECT_EQ(moze::os::spooler_open("gone_q", &queue), ENOENT);
}

// One label through the label commands.
int print_label(Printer *printer) {
    // Each later command runs only while the result is 0, so the caller gets the code of the first
    // one that failed.
    int result = KVAD_Setup(printer, 60, 40, 4, 8, 1, 3, 0);
    if (result == 0) result = KVAD_ClearBuffer(printer);
    if (result == 0) result = KVAD_Text(printer, 20, 20, 3, 0, 1, 1, "Printed by queue name");
    if (result == 0) result = KVAD_BarCode(printer, 20, 80, 1, 60, 1, 0, 2, 4, "0123456789");
    if (result == 0) result = KVAD_Print(printer, 1, 1);
    return result;
}

// Reads in binary and appends by count, so CR LF pairs and zero bytes survive for an exact
// comparison. A file that cannot be opened gives an empty string.
std::string file_contents(const std::string &path) {
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char chunk[512];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
        std::fclose(file);
    }
    return text;
}

// Reads standard output only and drops the status from pclose. Callers that need errors or the
// exit code add 2>&1 and echo "exit $?" to the command and search the text for them.
std::string capture(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// Owns one printer for the length of a scope. The constructor uses EXPECT_EQ because the ASSERT
// macros return from the function, which a constructor does not allow. A copy would destroy the
// same printer twice.
struct PrinterHandle {
    Printer *printer = nullptr;
    PrinterHandle() { EXPECT_EQ(PrinterCreator(&printer, "ML-460"), 0); }
    ~PrinterHandle() { PrinterDestroy(printer); }
};

// The label reaches the printer behind the queue exactly as it reaches a
// capture file through the same calls.
TEST_F(Cups, DriverPortOpenPrintsALabel) {
    moze::test::TempDir dir;
    const std::string capture_file = dir.path("label.prn");
    {
        PrinterHandle reference;
        ASSERT_EQ(PortOpen(reference.printer, ("FILE," + capture_file).c_str()), 0);
        ASSERT_EQ(print_label(reference.printer), 0);
        // The port is closed before the file is read back, so that the capture is complete when it
        // becomes the reference.
        ASSERT_EQ(PortClose(reference.printer), 0);
    }
    const std::string label = file_contents(capture_file);
    // Guards the comparisons below: an empty or cut-off reference would let them pass without
    // proving that a label was printed.
    ASSERT_NE(label.find("PRINT 1"), std::string::npos);

    moze::test::TestPrinter far_end;
    ASSERT_TRUE(far_end.ok());
    add_queue("label_sock", "socket://127.0.0.1:" + std::to_string(far_end.port()));
    // Declared after far_end and so destroyed before it, which means the listener outlives the
    // printer that is connected to it.
    PrinterHandle handle;
    ASSERT_EQ(DriverPortOpen(handle.printer, "label_sock"), 0);
    ASSERT_EQ(print_label(handle.printer), 0);
    ASSERT_TRUE(far_end.wait_received(label.size(), 3000));
    EXPECT_EQ(far_end.received(), label);

    // The tool's --port takes the same queue, and names a queue the
    // system does not know.
    const char *cli = std::getenv("MOZE_CLI");
    if (!cli) GTEST_SKIP() << "the mozelabel tool is not built";
    // Without this, the label already received through DriverPortOpen would satisfy the wait below
    // before the tool had sent anything.
    far_end.clear_received();
    const std::string sent =
        capture(std::string(cli) + " send --port queue:label_sock " + capture_file + " 2>&1; echo \"exit $?\"");
    EXPECT_NE(sent.find("exit 0"), std::string::npos) << sent;
    ASSERT_TRUE(far_end.wait_received(label.size(), 3000)) << sent;
    EXPECT_EQ(far_end.received(), label);
    const std::string unknown =
        capture(std::string(cli) + " send --port queue:no_such_queue " + capture_file + " 2>&1; echo \"exit $?\"");
    EXPECT_NE(unknown.find("no printer queue named 'no_such_queue'"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("exit 1"), std::string::npos) << unknown;
}

// Failures before the port is opened leave the printer's port as it was.
TEST_F(Cups, DriverPortOpenFailures) {
    moze::test::TestPrinter current;
    ASSERT_TRUE(current.ok());
    add_queue("fail_sock", "socket://127.0.0.1:" + std::to_string(moze::test::closed_loopback_port()));
    add_queue("fail_ipp", "ipp://127.0.0.1:631/ipp/print");
    // The rows fix the order of the checks by combining faults. An unknown queue wins over an
    // invalid handle (ENOENT), a failing USB listing also wins over it (-2), and the handle comes
    // next (-6). The listing matters even for a socket queue. Only the last two rows get as far as
    // replacing the port, and there the old one is lost.
    const struct {
        const char *what;
        const char *queue;
        bool valid_handle;
        bool listing_fails;
        int result;
        bool port_kept;
    } cases[] = {
        {"unknown queue", "no_such_queue", true, false, ENOENT, true},
        {"unknown queue, invalid handle", "no_such_queue", false, false, ENOENT, true},
        {"invalid handle", "fail_sock", false, false, -6, true},
        {"listing fails", "fail_sock", true, true, -2, true},
        {"listing fails, invalid handle", "fail_sock", false, true, -2, true},
        {"port cannot be driven", "fail_ipp", true, false, -301, false},
        {"printer refuses the connection", "fail_sock", true, false, moze::test::refused_code(), false},
    };
    for (const auto &c : cases) {
        // A fresh printer in each row, opened on the current far end, so a port lost in one row
        // cannot affect the next.
        PrinterHandle handle;
        ASSERT_EQ(PortOpen(handle.printer, current.setting().c_str()), 0);
        {
            // The inner scope limits a failing listing to this one call; the later rows count on
            // the system's own listing being back.
            moze::test::SavedCalls<moze::SpoolerCalls> system(moze::spooler_calls());
            if (c.listing_fails) use_listing("", -2);
            EXPECT_EQ(DriverPortOpen(c.valid_handle ? handle.printer : nullptr, c.queue), c.result) << c.what;
        }
        current.clear_received();
        const unsigned char bytes[] = "CLS\r\n";
        // Writes through the valid printer even in rows that passed a null handle, to see whether
        // its port survived. The length 5 leaves out the terminating NUL of the array.
        const int written = WriteData(handle.printer, bytes, 5);
        if (c.port_kept) {
            EXPECT_EQ(written, 0) << c.what;
            EXPECT_TRUE(current.wait_received(5, 3000)) << c.what;
            EXPECT_EQ(current.received(), "CLS\r\n") << c.what;
        } else {
            // The earlier port is already gone when the new one fails to open, so the printer is
            // left with none.
            EXPECT_EQ(written, -309) << c.what;
        }
    }
}

// The tool lists each queue with the setting it opens, or the reason it cannot.
TEST_F(Cups, QueuesVerb) {
    const char *cli = std::getenv("MOZE_CLI");
    if (!cli) GTEST_SKIP() << "the mozelabel tool is not built";
    add_queue("cli_sock", "socket://127.0.0.1:9155");
    add_queue("cli_ipp", "ipp://127.0.0.1:631/ipp/print");
    const std::string out = capture(std::string(cli) + " queues");
    std::vector<std::string> lines;
    // Splits the output into lines. When the last line has no newline, end is npos, substr stops
    // at the end of the text and the loop finishes: "a\nb" gives "a" and then "b".
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    auto line_of = [&](const std::string &queue) {
        for (const std::string &line : lines) {
            // Includes the blank after the name, so cli_sock would not match a line for a queue
            // called cli_sock2. With no match the result is empty and the searches below fail.
            if (line.compare(0, queue.size() + 1, queue + " ") == 0) return line;
        }
        return std::string();
    };
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].compare(0, 5, "QUEUE"), 0) << out;
    const std::string sock = line_of("cli_sock");
    EXPECT_NE(sock.find(" NET,127.0.0.1,9155 "), std::string::npos) << out;
    EXPECT_NE(sock.find("socket://127.0.0.1:9155"), std::string::npos) << out;
    const std::string ipp = line_of("cli_ipp");
    EXPECT_NE(ipp.find("(-301: "), std::string::npos) << out;

    // The tool is a child process and inherits this variable, so pointing it at a socket path that
    // does not exist makes the tool find no server.
    setenv("CUPS_SERVER", (std::string(std::getenv("MOZE_CUPSD_DIR")) + "/none.sock").c_str(), 1);
    const std::string server = std::getenv("MOZE_CUPSD_DIR") + std::string("/cups.sock");
    const std::string refused = capture(std::string(cli) + " queues 2>&1; echo \"exit $?\"");
    // With no scheduler nobody can say a queue is unknown, whatever its name.
    const std::string by_queue = capture(std::string(cli) + " status --port 'queue:no such queue' 2>&1");
    // Put back before the checks, since the environment is shared by the tests that follow. The
    // path is rebuilt from MOZE_CUPSD_DIR, so it has to match the socket name that with-cupsd
    // uses.
    setenv("CUPS_SERVER", server.c_str(), 1);
    const std::string state =
        "no CUPS scheduler is running (connection refused): " + std::to_string(ECONNREFUSED) + ":";
    EXPECT_NE(refused.find("mozelabel queues: " + state), std::string::npos) << refused;
    EXPECT_NE(refused.find("exit 1"), std::string::npos) << refused;
    EXPECT_NE(by_queue.find("mozelabel status: port 'queue:no such queue': " + state), std::string::npos) << by_queue;
}

// The tool's verbs open a queue given as --port queue:NAME.
TEST_F(Cups, SendVerbByQueue) {
    const char *cli = std::getenv("MOZE_CLI");
    if (!cli) GTEST_SKIP() << "the mozelabel tool is not built";
    moze::test::TestPrinter far_end;
    ASSERT_TRUE(far_end.ok());
    add_queue("cli_send", "socket://127.0.0.1:" + std::to_string(far_end.port()));
    moze::test::TempDir dir;
    const std::string file = dir.path("job.prn");
    const std::string job = "SIZE 40 mm,30 mm\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"BY QUEUE\"\r\nPRINT 1\r\n";
    // Binary mode keeps the CR LF line ends, so the bytes that arrive can be compared with job as
    // they are.
    if (FILE *out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(job.data(), 1, job.size(), out);
        std::fclose(out);
    }
    const std::string sent =
        capture(std::string(cli) + " send --port queue:cli_send " + file + " 2>&1; echo \"exit $?\"");
    EXPECT_NE(sent.find("exit 0"), std::string::npos) << sent;
    ASSERT_TRUE(far_end.wait_received(job.size(), 3000)) << sent;
    EXPECT_EQ(far_end.received(), job);

    const std::string unknown =
        capture(std::string(cli) + " send --port queue:no_such_queue " + file + " 2>&1; echo \"exit $?\"");
    EXPECT_NE(unknown.find("no printer queue named 'no_such_queue'"), std::string::npos) << unknown;
    EXPECT_EQ(unknown.find("exit 0"), std::string::npos) << unknown;
}

// No server, or one that never answers: a code, within the bound.
TEST_F(Cups, ServerNotRunning) {
    const std::string missing = std::string(std::getenv("MOZE_CUPSD_DIR")) + "/no-server.sock";
    moze::test::SilentPort silent;
    ASSERT_TRUE(silent.ok());
    moze::test::TestPrinter mute;  // accepts the connection, never answers IPP
    ASSERT_TRUE(mute.ok());
    const std::string silent_server = "127.0.0.1:" + std::to_string(silent.port());
    const std::string mute_server = "127.0.0.1:" + std::to_string(mute.port());
    const std::string refused_server = "127.0.0.1:" + std::to_string(moze::test::closed_loopback_port());
    const struct {
        const char *what;
        std::string server;
        int result;
    } cases[] = {
        {"missing socket", missing, ECONNREFUSED},
        {"closed port", refused_server, ECONNREFUSED},
        {"connect never completes", silent_server, ETIMEDOUT},
        {"no answer", mute_server, ETIMEDOUT},
    };
    // A short bound: a server that never answers is found out all the same.
    struct ShortBound {
        // Shortens the wait for the whole table and restores the default when the test ends,
        // however it ends.
        ShortBound() { moze::os::set_spooler_timeout_ms(400); }
        ~ShortBound() { moze::os::set_spooler_timeout_ms(moze::os::kSpoolerTimeoutMs); }
    } short_bound;
    // The 400 ms timeout plus 2000 ms of slack for a busy machine: each open has to return in
    // under 2400 ms.
    const std::uint32_t bound = 400 + 2000;
    for (const auto &c : cases) {
        cupsSetServer(c.server.c_str());
        const std::uint32_t start = moze::os::tick_ms();
        void *queue = nullptr;
        EXPECT_EQ(moze::os::spooler_open("sock_ip", &queue), c.result) << c.what;
        // Only spooler_open is timed; the calls after it are checked for their codes alone.
        EXPECT_LT(moze::os::tick_ms() - start, bound) << c.what;
        char setting[300];
        // The two refused rows also show that queue_setting passes the connection error on; the
        // timeout rows go straight to list_queues.
        if (c.result == ECONNREFUSED) {
            EXPECT_EQ(moze::queue_setting("sock_ip", setting, sizeof setting), c.result) << c.what;
        }
        EXPECT_EQ(moze::list_queues([](const char *, void *) { return true; }, nullptr), c.result) << c.what;
    }
}

}  // namespace
