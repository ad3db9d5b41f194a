// Setting string -> URI -> port object, and the field splitter under it.
// A port the creator makes must give back, through moze_io_get_uri, a
// whole URI that parses again and makes the same port; the splitter must
// stay inside its text for any separator, NUL included.
#include <cstring>
#include <string>

#include "fuzz.h"
#include "mozelabel/moze_io_port.h"
#include "mozelabel/moze_io_uri.h"
#include "mozex/mozex.h"

namespace {

// The URI a port holds; its length as moze_io_get_uri reports it.
std::string uri_of(moze_io_port *port) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    int length = -1;
    FUZZ_CHECK(moze_io_get_uri(port, buffer, sizeof buffer, &length) == 0);
    FUZZ_CHECK(length >= 0 && length <= 255);
    FUZZ_CHECK(std::memchr(buffer, '\0', sizeof buffer) != nullptr);
    FUZZ_CHECK(std::strlen(buffer) == static_cast<std::size_t>(length));
    // A buffer with room for the text and its NUL and not a byte more.
    auto exact = moze::test::exact_block(buffer, static_cast<std::size_t>(length) + 1);
    int again = -1;
    FUZZ_CHECK(moze_io_get_uri(port, reinterpret_cast<char *>(exact.get()), length + 1, &again) == 0);
    FUZZ_CHECK(again == length && std::memcmp(exact.get(), buffer, static_cast<std::size_t>(length) + 1) == 0);
    return std::string(buffer, static_cast<std::size_t>(length));
}

void port_creator(const std::uint8_t *data, std::size_t size) {
    auto setting = moze::test::exact_string(data, size);
    moze_io_port *port = nullptr;
    if (moze_io_port_creator(&port, setting.get()) != 0) return;
    const std::string uri = uri_of(port);
    moze_io_uri parsed;
    FUZZ_CHECK(moze_io_uri_from_str(&parsed, uri.c_str()) == 0);
    // The URI it holds makes the same port again.
    moze_io_port *same = nullptr;
    FUZZ_CHECK(moze_io_port_creator(&same, uri.c_str()) == 0);
    FUZZ_CHECK(same->type == port->type);
    FUZZ_CHECK(uri_of(same) == uri);
    moze_io_port_destroy(same);
    moze_io_port_destroy(port);
}

void splitter(const std::uint8_t *data, std::size_t size) {
    moze::test::Reader in(data, size);
    const char separator = static_cast<char>(in.byte());
    const int flags = in.byte() & 3;
    const int max = static_cast<int>(in.byte() % 13) - 1;  // -1 to 11
    const std::string text = in.rest();
    auto copy = moze::test::exact_string(text.data(), text.size());
    const std::size_t length = std::strlen(copy.get());
    char *fields[12] = {};
    int count = -1, consumed = -1;
    const int rc = moze::split_fields(copy.get(), separator, flags, fields, max, &count, &consumed);
    if (max < 1) {
        FUZZ_CHECK(rc == -1);
        return;
    }
    FUZZ_CHECK(rc == 0 || rc == -2);
    FUZZ_CHECK(count >= 0 && count <= max);
    FUZZ_CHECK(consumed >= 0 && static_cast<std::size_t>(consumed) <= length);
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(fields[i] >= copy.get() && fields[i] <= copy.get() + length);
        FUZZ_CHECK(separator == '\0' || std::strchr(fields[i], separator) == nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    port_creator(data, size);
    splitter(data, size);
    return 0;
}
