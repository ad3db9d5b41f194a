/*
 * Sorts an address text into IPv4 literal, host name or neither, and turns the first two into an
 * address to connect to. The literal form is tried first, the name rules second. The check on a
 * URI's options and net_resolve share this sorting, so a text that passed the check is treated the
 * same way at connect time. Only a name reaches the resolver held in g_calls.
 */
#include "io/net_address.h"

#include <cstring>

#include "mozelabel/moze_constants.h"
#include "os/os_socket.h"

namespace moze {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_label_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

// Four parts of 0 to 255, each "0" or digits without a leading zero: the
// octal and hexadecimal forms inet_addr also takes would read 010 as 8.
bool parse_literal(const char *text, std::uint32_t *out) {
    unsigned char parts[4] = {};
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') return false;
            ++p;
        }
        if (!is_digit(*p)) return false;
        if (p[0] == '0' && is_digit(p[1])) return false;
        int value = 0;
        int digits = 0;
        // Reading stops after a fourth digit, enough to refuse 1234 while value stays below 10000
        // and cannot overflow.
        while (is_digit(*p) && digits < 4) {
            value = value * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        if (digits > 3 || value > 255) return false;
        parts[i] = static_cast<unsigned char>(value);
    }
    if (*p != '\0') return false;
    if (out) std::memcpy(out, parts, sizeof parts);  // memory order is network order
    return true;
}

bool is_host_name(const char *text) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 253) return false;
    const char *label = text;
    bool last_all_digits = false;
    while (*label != '\0') {
        const char *end = label;
        bool all_digits = true;
        while (*end != '\0' && *end != '.') {
            if (!is_label_char(*end)) return false;
            if (!is_digit(*end)) all_digits = false;
            ++end;
        }
        const std::size_t size = static_cast<std::size_t>(end - label);
        // The size test comes first: for an empty label at the start, end[-1] would lie before the
        // text.
        if (size == 0 || size > 63 || label[0] == '-' || end[-1] == '-') return false;
        last_all_digits = all_digits;
        if (*end == '\0') break;
        label = end + 1;  // a final dot ends the name
    }
    // A final dot leaves this describing the label before it, so 10.0.0. is refused like 10.0.0,
    // while 1.printer passes.
    return !last_all_digits;
}

NetCalls g_calls = {os::resolve_ipv4};

}  // namespace

int net_port_value(const char *text) {
    if (text == nullptr || text[0] < '1' || text[0] > '9') return -1;
    int value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        // A sixth character is refused before it is added, so value stays at most 99999; 65536
        // gets through the loop and fails the range test below.
        if (!is_digit(*p) || p - text >= 5) return -1;
        value = value * 10 + (*p - '0');
    }
    return value <= 65535 ? value : -1;
}

NetAddressKind net_address_kind(const char *text, std::uint32_t *literal) {
    if (text == nullptr) return NetAddressKind::kInvalid;
    if (parse_literal(text, literal)) return NetAddressKind::kLiteral;
    return is_host_name(text) ? NetAddressKind::kName : NetAddressKind::kInvalid;
}

int net_check_options(const char *ip, const char *port, const char **bad_option) {
    if (bad_option) *bad_option = nullptr;
    // The address is checked first, so ip is reported when both are bad. A null ip is refused; a
    // null port just means the option is absent.
    if (net_address_kind(ip, nullptr) == NetAddressKind::kInvalid) {
        if (bad_option) *bad_option = "ip";
        return MOZE_ERR_NET_ADDRESS;
    }
    if (port != nullptr && net_port_value(port) < 0) {
        if (bad_option) *bad_option = "port";
        return MOZE_ERR_IO_SETTING;
    }
    return 0;
}

NetCalls &net_calls() { return g_calls; }

int net_resolve(const char *text, std::uint32_t *address) {
    // For a literal this call has already stored *address; for a name it leaves it untouched, and
    // the resolver fills it.
    switch (net_address_kind(text, address)) {
        case NetAddressKind::kLiteral: return 0;
        case NetAddressKind::kName: {
            return g_calls.resolve_ipv4(text, address) == 0 ? 0 : MOZE_ERR_NET_HOST_NOT_FOUND;
        }
        default: return MOZE_ERR_NET_ADDRESS;
    }
}

}  // namespace moze
