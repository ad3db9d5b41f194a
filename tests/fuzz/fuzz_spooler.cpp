// A printer queue's port text (a Windows spooler port name or a CUPS device
// URI) mapped to a setting. The setting must fit the caller's buffer, and
// the port creator must take every setting the mapping gives.
#include <cstdio>
#include <cstring>
#include <string>

#include "api/spooler_port.h"
#include "fuzz.h"
#include "mozelabel/moze_io_port.h"

namespace {

// The system is asked nothing: serial rates and host names come from the
// input's first bytes.
int g_rate_answer = 0;
int g_resolve_answer = 0;

int fake_com_rate(const char *, int *rate) {
    if (g_rate_answer == 0) return 5;
    *rate = g_rate_answer;
    return 0;
}

int fake_resolve(const char *, char *address, int size) {
    if (g_resolve_answer == 0) return 1;
    const int n = std::snprintf(address, static_cast<std::size_t>(size), "10.%d.0.1", g_resolve_answer);
    return n < 0 || n >= size ? 1 : 0;
}

constexpr moze::PortLookups kLookups = {fake_com_rate, fake_resolve};
constexpr int kRates[] = {0, 9600, 115200, 1, -5, 300, 12345, 2147483647};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    moze::test::Reader in(data, size);
    g_rate_answer = kRates[in.byte() & 7];
    g_resolve_answer = in.byte() & 3;
    const int room = 1 + in.byte();  // 1 to 256 bytes for the setting
    // Port text, then after a NUL the USB listing.
    const std::string rest = in.rest();
    const std::size_t nul = rest.find('\0');
    const std::string port_text = rest.substr(0, nul);
    const std::string usb_list = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    auto port = moze::test::exact_string(port_text.data(), port_text.size());
    auto listing = moze::test::exact_string(usb_list.data(), usb_list.size());
    std::unique_ptr<char[]> setting(new char[static_cast<std::size_t>(room)]);
    std::memset(setting.get(), 'x', static_cast<std::size_t>(room));

    const int rc = moze::port_to_setting(port.get(), listing.get(), kLookups, setting.get(), room);
    FUZZ_CHECK(rc == 0 || rc == -301 || rc == -2);
    if (rc != 0) return 0;
    FUZZ_CHECK(std::memchr(setting.get(), '\0', static_cast<std::size_t>(room)) != nullptr);
    moze_io_port *made = nullptr;
    const int created = moze_io_port_creator(&made, setting.get());
    if (created != 0) {
        std::fprintf(stderr, "port %s mapped to setting %s, refused with %d\n", port.get(), setting.get(), created);
        FUZZ_CHECK(created == 0);
    }
    moze_io_port_destroy(made);
    return 0;
}
