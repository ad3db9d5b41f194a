/*
 * Translates between the SDK's setting strings and device URIs, and registers the two URI schemes
 * with PAPPL. device_uri_for escapes a setting and setting_of reverses that, or builds a NET
 * setting from a socket URI. The device callbacks move no data: opening only checks that the URI
 * yields a setting, reading fails and writing reports success.
 */
#include "printer/device_uri.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace moze_pa {

namespace {

// '%' is not in the list, so a percent sign in a setting becomes %25 and survives the way back.
bool plain(unsigned char c) { return std::isalnum(c) || std::strchr(",._-/:~", c) != nullptr; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool open_device(pappl_device_t *, const char *uri, const char *) {
    std::string setting;
    return setting_of(uri, setting);
}
void close_device(pappl_device_t *) {}
ssize_t no_read(pappl_device_t *, void *, size_t) { return -1; }
// Returning the full length tells PAPPL that the write succeeded, though the bytes go nowhere.
ssize_t no_write(pappl_device_t *, const void *, size_t bytes) { return static_cast<ssize_t>(bytes); }
pappl_preason_t no_status(pappl_device_t *) { return PAPPL_PREASON_NONE; }

}  // namespace

std::string device_uri_for(const std::string &setting) {
    std::string uri = std::string(kDeviceScheme) + ":";
    // Bytes are taken as unsigned because isalnum is undefined for negative values and %02X must
    // give two digits; a space becomes %20.
    for (unsigned char c : setting) {
        if (plain(c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

namespace {

bool socket_setting_of(const std::string &uri, std::string &setting) {
    char scheme[32], user[256], host[256], resource[256];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                        &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return false;
    // A user name is refused because the NET setting has no place for it.
    if (std::strcmp(scheme, kSocketScheme) != 0 || !host[0] || user[0]) return false;
    // Nothing after the host: a path or query would be dropped unseen.
    if (resource[0] && std::strcmp(resource, "/") != 0) return false;
    setting = std::string("NET,") + host + "," + std::to_string(port > 0 ? port : kDefaultSocketPort);
    return true;
}

}  // namespace

bool setting_of(const std::string &uri, std::string &setting) {
    // The colon is part of the comparison, so a longer scheme that merely starts with the same
    // letters does not match.
    if (uri.compare(0, std::strlen(kSocketScheme) + 1, std::string(kSocketScheme) + ":") == 0)
        return socket_setting_of(uri, setting);
    const std::string prefix = std::string(kDeviceScheme) + ":";
    if (uri.compare(0, prefix.size(), prefix) != 0) return false;
    setting.clear();
    for (std::size_t i = prefix.size(); i < uri.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands. For %2C the value is 2 * 16
        // + 12 = 44, a comma, and i skips both digits.
        if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
            setting += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
            i += 2;
        } else {
            setting += uri[i];
        }
    }
    return !setting.empty();
}

void register_device_scheme() {
    papplDeviceAddScheme(kDeviceScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, list_devices, open_device, close_device, no_read,
                         no_write, no_status, nullptr);
    // No list callback here: list_devices is registered once, with the other scheme, so its
    // printers are not offered twice.
    papplDeviceAddScheme(kSocketScheme, PAPPL_DEVTYPE_SOCKET, nullptr, open_device, close_device, no_read, no_write,
                         no_status, nullptr);
}

}  // namespace moze_pa
