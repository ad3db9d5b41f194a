// The spooler helpers that need no print service: serial port rates and
// host names, for the settings a queue's port turns into.
#include "os/os_spooler.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace moze::os {

int spooler_com_rate(const char *, int *) {
    // Linux keeps no default rate per serial port; the caller's default applies.
    return ENOTSUP;
}

int spooler_resolve_ipv4(const char *host, char *address, int size) {
    if (!host || !*host || !address || size < INET_ADDRSTRLEN) return EINVAL;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int status = getaddrinfo(host, nullptr, &hints, &found);
    if (status != 0 || !found) {
        if (found) freeaddrinfo(found);
        return status == EAI_SYSTEM && errno ? errno : EHOSTUNREACH;
    }
    const sockaddr_in *in = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    const bool written = inet_ntop(AF_INET, &in->sin_addr, address, static_cast<socklen_t>(size)) != nullptr;
    freeaddrinfo(found);
    return written ? 0 : EINVAL;
}

}  // namespace moze::os
