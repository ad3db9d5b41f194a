// Every exported function's main paths with the Nth allocation failing, for
// N = 1, 2, ... until the whole path succeeds: nothing crashes, no exception
// leaves the library, nothing leaks (the sanitizer build checks at exit),
// and each call gives its usual result or a memory code (-9; -2 where a
// port's backend cannot be made).
//
// This program is linked with malloc, calloc, realloc and strdup wrapped
// and with its own operator new, so that the library's allocations on the
// calling thread can be made to fail one at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/temp_dir.h"
#include "support/test_printer.h"
#include "support/usb_script.h"

// --- the failing allocator -------------------------------------------------

namespace {
// Allocations on this thread until the one that fails (0: none fails), and
// whether it has failed.
thread_local long t_countdown = 0;
thread_local bool t_failed = false;

bool fail_now() {
    if (t_countdown <= 0) return false;
    if (--t_countdown > 0) return false;
    t_failed = true;
    return true;
}
}  // namespace

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_calloc(std::size_t count, std::size_t size);
void *__real_realloc(void *p, std::size_t size);
char *__real_strdup(const char *s);

void *__wrap_malloc(std::size_t size) { return fail_now() ? nullptr : __real_malloc(size); }
void *__wrap_calloc(std::size_t count, std::size_t size) { return fail_now() ? nullptr : __real_calloc(count, size); }
void *__wrap_realloc(void *p, std::size_t size) { return fail_now() ? nullptr : __real_realloc(p, size); }
char *__wrap_strdup(const char *s) { return fail_now() ? nullptr : __real_strdup(s); }
}

void *operator new(std::size_t size) {
    void *p = fail_now() ? nullptr : std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return fail_now() ? nullptr : std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

// --- paths -----------------------------------------------------------------

// One call's result, and whether the path may go on after it.
// Room for every call is made before the failing starts: the test's own
// bookkeeping must not take part.
struct Calls {
    Calls() {
        names.reserve(128);
        codes.reserve(128);
    }
    std::vector<const char *> names;
    std::vector<int> codes;
    // Records a call; false when it failed, so that the path stops (later
    // calls need what this one made).
    bool call(const char *name, int code, int success = 0) {
        names.push_back(name);
        codes.push_back(code);
        return code == success;
    }
};

using Path = std::function<void(Calls &)>;

const unsigned char kLine[] = "PRINT 1\r\n";

// Every text a path needs, made before the failing starts.
struct Fixture {
    Fixture() {
        std::fclose(std::fopen(dir.path("lpt").c_str(), "wb"));
        std::fclose(std::fopen(usb_path.c_str(), "wb"));
    }
    moze::test::TempDir dir;
    moze::test::TestPrinter printer;
    std::string picture =
        std::string(std::getenv("MOZE_FIXTURES") ? std::getenv("MOZE_FIXTURES") : "") + "/images/colour24.bmp";
    std::string file_port = "FILE," + dir.path("out.prn");
    // A font by its file: the text picture's own allocations around the
    // text engine fail one at a time, with no system font lookup.
    std::string latin_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string label_file = "FILE," + dir.path("label.prn");
    std::string device_path = "moze:/dev/bus/LPT/" + dir.path("lpt");
    std::string network = printer.setting();
    // A USB printer whose interface path is a file, from a scripted list.
    std::string usb_path = dir.path("usb");
    moze::test::ScriptedUsb usb{
        {{"USB\\VID_1209&PID_0001&REV_0100", "PORT_#0001.HUB_#0002", "usbprint", usb_path.c_str()}}};
};

void port_path(Calls &c, const std::string &setting, bool network) {
    moze_io_port *port = nullptr;
    if (!c.call("moze_io_port_creator", moze_io_port_creator(&port, setting.c_str()))) return;
    char uri[256];
    int length = 0;
    unsigned char room[64];
    int n = 0;
    moze_io_timeout t{};
    if (c.call("moze_io_get_uri", moze_io_get_uri(port, uri, sizeof uri, &length)) &&
        c.call("moze_io_set_uri", moze_io_set_uri(port, uri)) &&
        c.call("moze_io_set_timeout", moze_io_set_timeout(port, {10, 0, 300, 0, 1000, 1000})) &&
        c.call("moze_io_get_timeout", moze_io_get_timeout(port, &t)) && c.call("moze_io_open", moze_io_open(port)) &&
        c.call("moze_io_write", moze_io_write(port, kLine, 0, sizeof kLine - 1, &n)) &&
        c.call("moze_io_flush", moze_io_flush(port)) &&
        c.call("moze_io_readexist", moze_io_readexist(port, room, 0, sizeof room, &n))) {
        if (network) c.call("moze_io_read", moze_io_read(port, room, 0, 1, &n), MOZE_ERR_READ_TIMEOUT);
        c.call("moze_io_control", moze_io_control(port, 99, 0, nullptr, 0, room, sizeof room, &n),
               MOZE_ERR_NOT_IMPLEMENTED);
        c.call("moze_io_close", moze_io_close(port));
        c.call("moze_io_kill", moze_io_kill(port));
    }
    c.call("moze_io_port_destroy", moze_io_port_destroy(port));
}

void label_path(Calls &c, const std::string &setting, const std::string &picture, bool queries) {
    Printer *p = nullptr;
    if (!c.call("PrinterCreator", PrinterCreator(&p, "ML-310"))) return;
    unsigned char reply[64];
    int n = 0;
    if (c.call("PortOpen", PortOpen(p, setting.c_str())) &&
        c.call("KVAD_Setup", KVAD_Setup(p, 60, 40, 4, 8, 1, 3, 0)) && c.call("KVAD_ClearBuffer", KVAD_ClearBuffer(p)) &&
        c.call("KVAD_Text", KVAD_Text(p, 100, 50, 3, 0, 1, 1, "ABC")) &&
        c.call("KVAD_Block", KVAD_Block(p, 10, 100, 400, 80, 2, 0, 1, 1, 4, 1, "wrapped text")) &&
        c.call("KVAD_BarCode", KVAD_BarCode(p, 10, 20, 0, 50, 5, 0, 2, 2, "12345")) &&
        c.call("KVAD_QrCode", KVAD_QrCode(p, 10, 10, 2, 4, 0, 0, 1, 9, "\"ABC\"")) &&
        c.call("KVAD_PDF417", KVAD_PDF417(p, 10, 10, 400, 200, 0, "E3", "ABC")) &&
        c.call("KVAD_Box", KVAD_Box(p, 10, 10, 100, 100, 3)) &&
        c.call("KVAD_BitMap", KVAD_BitMap(p, 0, 0, 0, picture.c_str())) && c.call("KVAD_Print", KVAD_Print(p, 1, 1)) &&
        c.call("KVAD_FormFeed", KVAD_FormFeed(p)) && c.call("KVAD_Feed", KVAD_Feed(p, 10)) &&
        c.call("KVAD_Home", KVAD_Home(p)) && c.call("KVAD_Offset", KVAD_Offset(p, 1)) &&
        c.call("KVAD_Direction", KVAD_Direction(p, 1)) && c.call("KVAD_SetTear", KVAD_SetTear(p, 1)) &&
        c.call("KVAD_SetRibbon", KVAD_SetRibbon(p, 1)) && c.call("KVAD_SetCodePage", KVAD_SetCodePage(p, 850)) &&
        c.call("KVAD_Learn", KVAD_Learn(p)) && c.call("KVAD_SelfTest", KVAD_SelfTest(p)) &&
        c.call("SendPending", SendPending(p)) && c.call("GetPendingBytes", GetPendingBytes(p, &n)) &&
        c.call("WriteData", WriteData(p, kLine, sizeof kLine - 1))) {
        if (queries) {
            int status = -1;
            char serial[64] = {};
            c.call("KVAD_GetPrinterStatus", KVAD_GetPrinterStatus(p, &status)) &&
                c.call("KVAD_GetSN", KVAD_GetSN(p, serial)) &&
                c.call("DirectIO", DirectIO(p, kLine, sizeof kLine - 1, reply, 0, &n));
        }
        c.call("PortClose", PortClose(p));
    }
    c.call("PrinterDestroy", PrinterDestroy(p));
}

void uri_path(Calls &c) {
    moze_io_uri uri;
    std::memset(&uri, 0, sizeof uri);
    char text[256];
    if (c.call("moze_io_uri_from_str", moze_io_uri_from_str(&uri, "moze:/dev/bus/COM/COM1?baudrate=9600"))) {
        c.call("moze_io_uri_get_option", moze_io_uri_get_option(&uri, "baudrate") ? 0 : -1);
        c.call("moze_io_uri_to_str", moze_io_uri_to_str(&uri, text, sizeof text));
    }
    moze_io_uri_clear(&uri);
    const char *const keys[] = {"ip"};
    const char *const values[] = {"127.0.0.1"};
    c.call("moze_io_uri_get_str", moze_io_uri_get_str(text, sizeof text, "NET", "DEVICE", keys, values, 1));
}

void message_path(Calls &c) {
    char text[256];
    c.call("FormatError", FormatError(-9, 1, text, 0, sizeof text));
    c.call("FormatError", FormatError(-322, 4, text, 0, sizeof text));
    c.call("moze_io_format_error", moze_io_format_error(-301, text, 0, sizeof text));
    c.call("FormatError", FormatError(2, 1, text, 0, sizeof text), FormatError(2, 1, text, 0, sizeof text));
}

struct Row {
    const char *name;
    std::function<void(Fixture &, Calls &)> path;
};

const Row kRows[] = {
    {"printer made and destroyed",
     [](Fixture &, Calls &c) {
         Printer *p = PrinterCreatorS("ML-310");
         c.call("PrinterCreatorS", p ? 0 : MOZE_ERR_NO_MEMORY);
         if (p) c.call("PrinterDestroy", PrinterDestroy(p));
         c.call("KVAD_GetDllVersion", KVAD_GetDllVersion() > 0 ? 0 : -1);
     }},
    {"file port", [](Fixture &f, Calls &c) { port_path(c, f.file_port, false); }},
    {"device path", [](Fixture &f, Calls &c) { port_path(c, f.device_path, false); }},
    {"network port", [](Fixture &f, Calls &c) { port_path(c, f.network, true); }},
    {"ports made by type",
     [](Fixture &, Calls &c) {
         for (int type : {0, 1, 2, 3, 4}) {
             moze_io_port *port = nullptr;
             if (c.call("moze_io_port_creator2", moze_io_port_creator2(&port, type))) {
                 c.call("moze_io_port_destroy", moze_io_port_destroy(port));
             }
         }
     }},
    {"label to a file", [](Fixture &f, Calls &c) { label_path(c, f.label_file, f.picture, false); }},
    {"label to a network printer", [](Fixture &f, Calls &c) { label_path(c, f.network, f.picture, true); }},
    {"text picture from a font file",
     [](Fixture &f, Calls &c) {
         Printer *p = nullptr;
         if (!c.call("PrinterCreator", PrinterCreator(&p, "ML-310"))) return;
         if (c.call("PortOpen", PortOpen(p, f.label_file.c_str()))) {
             c.call("KVAD_TextPicture", KVAD_TextPicture(p, 10, 10, f.latin_font.c_str(), 40, MOZE_ROTATE_90,
                                                         MOZE_STYLE_BOLD | MOZE_STYLE_UNDERLINE,
                                                         "Ab\n\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 12"));
             c.call("PortClose", PortClose(p));
         }
         c.call("PrinterDestroy", PrinterDestroy(p));
     }},
    {"port URIs", [](Fixture &, Calls &c) { uri_path(c); }},
    {"messages", [](Fixture &, Calls &c) { message_path(c); }},
    {"USB printer",
     [](Fixture &, Calls &c) {
         char list[1024];
         int length = 0;
         c.call("moze_io_list_usb", moze_io_list_usb(list, sizeof list, &length, 0));
         moze_io_port *port = nullptr;
         if (!c.call("moze_io_port_creator", moze_io_port_creator(&port, "USB"))) return;
         int n = 0;
         unsigned char room[8];
         if (c.call("moze_io_open", moze_io_open(port))) {
             c.call("moze_io_write", moze_io_write(port, kLine, 0, sizeof kLine - 1, &n)) &&
                 c.call("moze_io_readexist", moze_io_readexist(port, room, 0, sizeof room, &n));
         }
         c.call("moze_io_port_destroy", moze_io_port_destroy(port));
     }},
};

// Runs a path with the nth allocation failing (0: none). Returns whether
// that allocation was reached. An exception out of the library fails here.
bool run(const Row &row, Fixture &f, long n, Calls *calls) {
    t_failed = false;
    t_countdown = n;
    try {
        row.path(f, *calls);
    } catch (const std::exception &e) {
        t_countdown = 0;
        ADD_FAILURE() << "an exception left the library: " << e.what();
        return true;
    } catch (...) {
        t_countdown = 0;
        ADD_FAILURE() << "an exception left the library";
        return true;
    }
    t_countdown = 0;
    return t_failed;
}

bool is_memory_code(int code) { return code == MOZE_ERR_NO_MEMORY || code == MOZE_ERR_NO_BUFFER; }

TEST(AllocationFailure, EveryPathGivesItsResultOrAMemoryCode) {
    Fixture f;
    ASSERT_TRUE(f.printer.ok());
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        Calls usual;
        ASSERT_FALSE(run(row, f, 0, &usual));
        for (std::size_t i = 0; i < usual.codes.size(); ++i) {
            EXPECT_FALSE(is_memory_code(usual.codes[i])) << usual.names[i] << " without any failure";
        }
        long n = 1;
        for (;; ++n) {
            Calls calls;
            const bool reached = run(row, f, n, &calls);
            if (!reached) break;
            // The path stops at the first call that fails; every call before
            // it gave its usual result, and that one a memory code or its
            // usual result (a failure it could do without).
            for (std::size_t i = 0; i < calls.codes.size(); ++i) {
                const int usual_code = i < usual.codes.size() ? usual.codes[i] : 0;
                EXPECT_TRUE(calls.codes[i] == usual_code || is_memory_code(calls.codes[i]))
                    << "allocation " << n << " failing: " << calls.names[i] << " gave " << calls.codes[i]
                    << " (usually " << usual_code << ")";
            }
            ASSERT_LT(n, 100000) << "the path never got through";
        }
        std::printf("[ alloc    ] %s: %ld allocations, each failed once\n", row.name, n - 1);
    }
}

}  // namespace
