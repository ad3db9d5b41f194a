#include "api/spooler_port.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/setting_string.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_port.h"
#include "mozelabel/moze_io_uri.h"
#include "os/os.h"

namespace moze {
namespace {


bool starts_with_nocase(const char *text, const char *prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the port creator makes a port of the setting (the port is not
// opened, and is released again).
bool creator_takes(const char *setting) {
    moze_io_port *port = nullptr;
    if (moze_io_port_creator(&port, setting) != 0) return false;
    moze_io_port_destroy(port);
    return true;
}

// Writes formatted text into setting; -2 when it does not fit.
int put(char *setting, int size, const char *format, ...) {
    if (!setting || size <= 0) return MOZE_ERR_NO_BUFFER;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(setting, static_cast<std::size_t>(size), format, args);
    va_end(args);
    return length >= 0 && length < size ? 0 : MOZE_ERR_NO_BUFFER;
}

// "NAMEn" or "NAMEn:" with 1 to 3 digits (COM, LPT) or at least one (USB):
// the length of the name without its colon, or 0 when text is not one.
std::size_t windows_port(const char *text, std::size_t length, const char *name, std::size_t max_digits) {
    const std::size_t name_length = std::strlen(name);
    if (length > 0 && text[length - 1] == ':') --length;
    if (length <= name_length || length - name_length > max_digits) return 0;
    if (!starts_with_nocase(text, name)) return 0;
    for (std::size_t i = name_length; i < length; ++i) {
        if (!is_digit(text[i])) return 0;
    }
    return length;
}

// Parses a dotted IPv4 address that makes up text[0, length) exactly.
bool is_ipv4(const char *text, std::size_t length) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t digits = 0;
        int value = 0;
        while (i < length && is_digit(text[i]) && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (parts < 4) {
            if (i >= length || text[i] != '.') return false;
            ++i;
        }
    }
    return i == length;
}

// "IP_a.b.c.d", the standard TCP/IP port's default name; a second port for
// the same address is named "IP_a.b.c.d_1". Returns the address length.
std::size_t tcpip_port(const char *text, std::size_t length) {
    if (length < 10 || !starts_with_nocase(text, "IP_")) return 0;
    const char *address = text + 3;
    std::size_t address_length = length - 3;
    if (!is_ipv4(address, address_length)) {
        const char *suffix = static_cast<const char *>(std::memchr(address, '_', address_length));
        if (!suffix || suffix[1] == '\0') return 0;
        for (const char *p = suffix + 1; p < text + length; ++p) {
            if (!is_digit(*p)) return 0;
        }
        address_length = static_cast<std::size_t>(suffix - address);
        if (!is_ipv4(address, address_length)) return 0;
    }
    return address_length;
}

// A USB port opens the first listed printer that has a location, else lets
// the backend search (which falls back to the printing service).
int usb_setting(const char *usb_list, char *setting, int size) {
    const char *line = usb_list ? usb_list : "";
    while (*line) {
        const char *end = std::strchr(line, '\n');
        const std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
        if (length > 0 && length <= 255) {
            const int n = static_cast<int>(length);
            const bool has_comma = std::memchr(line, ',', length) != nullptr;
            const bool has_plus = std::memchr(line, '+', length) != nullptr;
            // In the setting form only a field that begins with "PORT" is a
            // location; any other location text goes through the URI form.
            if (starts_with_nocase(line, "PORT") && !has_comma) return put(setting, size, "USB,%.*s", n, line);
            if (!has_plus) return put(setting, size, "moze:/dev/bus/USB/DEVICE?location=%.*s", n, line);
        }
        if (!end) break;
        line = end + 1;
    }
    return put(setting, size, "USB");
}

// The Windows spooler's port names.
int windows_setting(const char *port, std::size_t length, const char *usb_list, const PortLookups &lookups,
                    char *setting, int size, bool *matched) {
    *matched = true;
    if (const std::size_t n = windows_port(port, length, "COM", 3)) {
        char name[8];
        std::snprintf(name, sizeof name, "COM%.*s", static_cast<int>(n - 3), port + 3);
        int rate = 0;
        if (!lookups.com_rate || lookups.com_rate(name, &rate) != 0 || rate <= 0) rate = kDefaultComRate;
        const int rc = put(setting, size, "%s,%d", name, rate);
        // A configured rate the serial backend does not offer: the default.
        if (rc != 0 || rate == kDefaultComRate || creator_takes(setting)) return rc;
        return put(setting, size, "%s,%d", name, kDefaultComRate);
    }
    if (const std::size_t n = windows_port(port, length, "LPT", 3)) {
        return put(setting, size, "LPT%.*s", static_cast<int>(n - 3), port + 3);
    }
    if (windows_port(port, length, "USB", 8)) return usb_setting(usb_list, setting, size);
    if (const std::size_t n = tcpip_port(port, length)) {
        return put(setting, size, "NET,%.*s", static_cast<int>(n), port + 3);
    }
    *matched = false;
    return MOZE_ERR_IO_SETTING;
}

// "socket://host[:port][/...][?...]"
int socket_setting(const char *rest, const PortLookups &lookups, char *setting, int size) {
    const std::size_t authority = std::strcspn(rest, "/?#");
    const char *host = rest;
    std::size_t host_length = authority;
    if (const char *at = static_cast<const char *>(std::memchr(rest, '@', authority))) {
        host = at + 1;
        host_length = authority - static_cast<std::size_t>(host - rest);
    }
    if (host_length == 0 || host[0] == '[') return MOZE_ERR_IO_SETTING;  // IPv6 literals: the backend is IPv4 only
    long port = 9100;
    if (const char *colon = static_cast<const char *>(std::memchr(host, ':', host_length))) {
        const char *digits = colon + 1;
        const std::size_t count = host_length - static_cast<std::size_t>(digits - host);
        if (count == 0 || count > 5) return MOZE_ERR_IO_SETTING;
        port = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!is_digit(digits[i])) return MOZE_ERR_IO_SETTING;
            port = port * 10 + (digits[i] - '0');
        }
        if (port < 1 || port > 65535) return MOZE_ERR_IO_SETTING;
        host_length = static_cast<std::size_t>(colon - host);
    }
    if (host_length == 0 || host_length > 255) return MOZE_ERR_IO_SETTING;
    char name[256];
    std::memcpy(name, host, host_length);
    name[host_length] = '\0';
    char address[64] = {};
    if (is_ipv4(name, host_length)) {
        std::memcpy(address, name, host_length + 1);
    } else if (!lookups.resolve_ipv4 || lookups.resolve_ipv4(name, address, sizeof address) != 0 ||
               !is_ipv4(address, std::strlen(address))) {
        return MOZE_ERR_IO_SETTING;
    }
    return put(setting, size, "NET,%s,%ld", address, port);
}

// A local path after a CUPS scheme, up to any "?": "/dev/ttyS0".
std::size_t device_path(const char *rest) {
    if (rest[0] != '/') return 0;
    return std::strcspn(rest, "?");
}

// "serial:/dev/ttyS0?baud=115200+bits=8..." (options joined by "+" or "&").
int serial_setting(const char *rest, char *setting, int size) {
    const std::size_t length = device_path(rest);
    if (length == 0) return MOZE_ERR_IO_SETTING;
    long rate = kDefaultComRate;
    if (rest[length] == '?') {
        const char *option = rest + length + 1;
        while (*option) {
            const std::size_t option_length = std::strcspn(option, "+&");
            if (option_length > 5 && starts_with_nocase(option, "baud=")) {
                rate = 0;
                for (std::size_t i = 5; i < option_length; ++i) {
                    if (!is_digit(option[i]) || rate > 10000000) return MOZE_ERR_IO_SETTING;
                    rate = rate * 10 + (option[i] - '0');
                }
                if (rate <= 0) return MOZE_ERR_IO_SETTING;
            }
            option += option_length;
            if (*option) ++option;
        }
    }
    return put(setting, size, "moze:/dev/bus/COM/%.*s?baudrate=%ld", static_cast<int>(length), rest, rate);
}

// "parallel:/dev/lp0", "file:/path", "file:///path": a device path.
int path_setting(const char *rest, char *setting, int size) {
    const std::size_t length = device_path(rest);
    if (length == 0 || rest[length] != '\0') return MOZE_ERR_IO_SETTING;
    return put(setting, size, "moze:/dev/bus/LPT/%s", rest);
}

int cups_setting(const char *port, const char *usb_list, const PortLookups &lookups, char *setting, int size,
                 bool *matched) {
    *matched = true;
    if (starts_with_nocase(port, "socket://")) return socket_setting(port + 9, lookups, setting, size);
    if (starts_with_nocase(port, "usb://")) return usb_setting(usb_list, setting, size);
    if (starts_with_nocase(port, "serial:")) return serial_setting(port + 7, setting, size);
    if (starts_with_nocase(port, "parallel:")) return path_setting(port + 9, setting, size);
    if (starts_with_nocase(port, "file:")) {
        const char *rest = port + 5;
        if (std::strncmp(rest, "//", 2) == 0) {
            rest += 2;
            if (starts_with_nocase(rest, "localhost/")) rest += 9;
        }
        return path_setting(rest, setting, size);
    }
    *matched = false;
    return MOZE_ERR_IO_SETTING;
}

// True when text lists two or more spooler port names separated by commas.
bool pooled_ports(const char *text) {
    if (!std::strchr(text, ',')) return false;
    const PortLookups none = {nullptr, nullptr};
    const char *piece = text;
    while (true) {
        while (*piece == ' ') ++piece;
        std::size_t length = std::strcspn(piece, ",");
        const char *next = piece[length] == ',' ? piece + length + 1 : nullptr;
        while (length > 0 && piece[length - 1] == ' ') --length;
        char name[64];
        if (length == 0 || length >= sizeof name) return false;
        std::memcpy(name, piece, length);
        name[length] = '\0';
        char scratch[8];
        bool matched = false;
        windows_setting(name, length, "", none, scratch, sizeof scratch, &matched);
        if (!matched) return false;
        if (!next) return true;
        piece = next;
    }
}

// A port named with a setting string or a port URI the library takes.
bool accepted_as_is(const char *port, std::size_t length) {
    if (length > 255) return false;
    moze_io_uri uri;
    if (moze_io_uri_from_str(&uri, port) == 0) return true;
    char copy[256];
    std::memcpy(copy, port, length + 1);
    char text[256];
    return setting_to_uri(text, sizeof text, copy) == 0;
}

int map_port(const char *port, const char *usb_list, const PortLookups &lookups, char *setting, int size);

}  // namespace

const PortLookups &system_port_lookups() {
    static const PortLookups lookups = {os::spooler_com_rate, os::spooler_resolve_ipv4};
    return lookups;
}

int port_to_setting(const char *port, const char *usb_list, const PortLookups &lookups, char *setting, int size) {
    const int rc = map_port(port, usb_list, lookups, setting, size);
    // What the mapping gives must open: a text the port creator refuses
    // (an odd rate, a device name the backend cannot reach) is no setting.
    if (rc == 0 && !creator_takes(setting)) {
        setting[0] = '\0';
        return MOZE_ERR_IO_SETTING;
    }
    return rc;
}

namespace {

int map_port(const char *port, const char *usb_list, const PortLookups &lookups, char *setting, int size) {
    if (!setting || size <= 0) return MOZE_ERR_NO_BUFFER;
    setting[0] = '\0';
    if (!port) return MOZE_ERR_IO_SETTING;
    while (*port == ' ') ++port;
    std::size_t length = std::strlen(port);
    while (length > 0 && port[length - 1] == ' ') --length;
    if (length == 0 || length > 1023) return MOZE_ERR_IO_SETTING;
    char text[1024];
    std::memcpy(text, port, length);
    text[length] = '\0';

    bool matched = false;
    int result = windows_setting(text, length, usb_list, lookups, setting, size, &matched);
    if (matched) return result;
    result = cups_setting(text, usb_list, lookups, setting, size, &matched);
    if (matched) return result;
    // A pooled queue prints through several ports ("COM1:,COM2:"): the first.
    if (pooled_ports(text)) {
        const std::size_t first = std::strcspn(text, ", ");
        text[first] = '\0';
        return windows_setting(text, first, usb_list, lookups, setting, size, &matched);
    }
    if (accepted_as_is(text, length)) return put(setting, size, "%s", text);
    setting[0] = '\0';
    return MOZE_ERR_IO_SETTING;
}

}  // namespace

}  // namespace moze
