// Where a network port connects: the "ip" and "port" options of its URI.
// An address is an IPv4 literal, used as it is, or a host name, looked up
// (IPv4) at every connect so that a printer whose address changes is still
// found. Anything else is refused when the URI is set, before any connect.
#pragma once

#include <cstdint>

namespace moze {

// A port option: decimal digits without sign or leading zero, 1 to 65535.
// The number, or -1 for anything else.
int net_port_value(const char *text);

enum class NetAddressKind { kInvalid, kLiteral, kName };

// What an address text is. A literal is four decimal parts of 0 to 255 with
// no leading zeros; *literal (if given) then gets it in network byte order.
// A name is up to 253 characters of dot-separated labels of letters, digits,
// '-' and '_' (1 to 63 each, no '-' at either end, an optional final dot)
// whose last label is not all digits, so that a mistyped literal such as
// 999.1.1.1 or 10.0.0 is never taken for a name.
NetAddressKind net_address_kind(const char *text, std::uint32_t *literal);

// The check set_uri makes on a network URI's options: 0, -301 for a port
// option that is present but not a port, -353 for an address that is
// neither a literal nor a name. *bad_option (if given) gets "port" or "ip".
int net_check_options(const char *ip, const char *port, const char **bad_option);

// The calls made to look up a host name: the system's resolver, which gives
// the first IPv4 address (network byte order) and 0, or a non-zero code of
// its own. Tests replace it, since they must not send queries off the
// machine, and put the saved table back at the end. Not synchronised:
// change it before any port is used.
struct NetCalls {
    int (*resolve_ipv4)(const char *name, std::uint32_t *address);
};
NetCalls &net_calls();

// The address to connect to, looked up now (through net_calls) for a name: 0, -353 for an
// address that is neither, -354 when the name does not resolve.
int net_resolve(const char *text, std::uint32_t *address);

}  // namespace moze
