// Printer queues through the Windows print spooler (winspool).
#include "os/os_spooler.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace moze::os {

namespace {

// OpenPrinterA or OpenPrinterW. A queue opened either way is read with
// GetPrinterA: port names are ASCII.
template <typename Char, typename Open>
int open_queue(Char *name, void **queue, Open open) {
    if (!queue) return ERROR_INVALID_PARAMETER;
    HANDLE handle = nullptr;
    // Cleared so that a failure which sets no code reads as 0 below and is reported as an unknown
    // name, not as success.
    SetLastError(0);
    if (!open(name, &handle, nullptr)) {
        const DWORD error = GetLastError();
        return error ? static_cast<int>(error) : ERROR_INVALID_PRINTER_NAME;
    }
    *queue = handle;
    return 0;
}

// A name the spooler gave in UTF-16, as UTF-8.
std::string utf8_of(const wchar_t *wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminator, so 1 is an empty name and 0 a failed conversion; both give
    // an empty string.
    if (size <= 1) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], size, nullptr, nullptr);
    // Drops the terminator the conversion wrote: "Büro" takes 6 bytes with it and is cut to 5.
    utf8.resize(static_cast<std::size_t>(size) - 1);
    return utf8;
}

}  // namespace

int spooler_open(const char *name, void **queue) { return open_queue(const_cast<char *>(name), queue, OpenPrinterA); }

int spooler_open_wide(const wchar_t *name, void **queue) {
    return open_queue(const_cast<wchar_t *>(name), queue, OpenPrinterW);
}

// Also true when an open failed without an error code, since open_queue reports that as this code.
bool spooler_is_unknown_queue(int code) { return code == ERROR_INVALID_PRINTER_NAME; }

int spooler_read_info(void *queue, void *buffer, std::uint32_t size, std::uint32_t *needed) {
    DWORD need = 0;
    SetLastError(0);
    const BOOL ok = GetPrinterA(static_cast<HANDLE>(queue), 2, static_cast<LPBYTE>(buffer), size, &need);
    // Set on failure too, so a caller can pass a small buffer, learn the size and call again.
    if (needed) *needed = need;
    if (ok) return 0;
    const DWORD error = GetLastError();
    return error ? static_cast<int>(error) : ERROR_INSUFFICIENT_BUFFER;
}

// The port name lies in the buffer spooler_read_info filled, so the pointer is good only as long
// as that buffer.
const char *spooler_info_port(const void *info) { return static_cast<const PRINTER_INFO_2A *>(info)->pPortName; }

void spooler_close(void *queue) {
    if (queue) ClosePrinter(static_cast<HANDLE>(queue));
}

int spooler_list(bool (*visit)(const char *name, void *context), void *context) {
    if (!visit) return ERROR_INVALID_PARAMETER;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    SetLastError(0);
    // With no buffer this call only asks for the size, so its result is ignored; a size of 0 means
    // an empty list or a real error, told apart by the last error.
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0) {
        const DWORD error = GetLastError();
        return error == 0 || error == ERROR_INSUFFICIENT_BUFFER ? 0 : static_cast<int>(error);
    }
    std::vector<BYTE> block(needed);
    // If the list has grown since the size was taken, this fails and the caller gets the error
    // with no queue visited.
    if (!EnumPrintersW(flags, nullptr, 4, block.data(), needed, &needed, &count)) {
        return static_cast<int>(GetLastError());
    }
    const PRINTER_INFO_4W *printers = reinterpret_cast<const PRINTER_INFO_4W *>(block.data());
    for (DWORD i = 0; i < count; ++i) {
        // The UTF-8 name is a temporary that dies once visit returns, so a visitor must copy what
        // it keeps. Returning false ends the walk, which still counts as success.
        if (printers[i].pPrinterName && !visit(utf8_of(printers[i].pPrinterName).c_str(), context)) break;
    }
    return 0;
}

int spooler_com_rate(const char *port, int *rate) {
    if (!port || !rate) return ERROR_INVALID_PARAMETER;
    COMMCONFIG config{};
    config.dwSize = sizeof config;
    DWORD size = sizeof config;
    SetLastError(0);
    if (!GetDefaultCommConfigA(port, &config, &size)) {
        const DWORD error = GetLastError();
        return error ? static_cast<int>(error) : ERROR_FILE_NOT_FOUND;
    }
    // A zero rate is an error, and *rate stays as it was.
    if (config.dcb.BaudRate == 0) return ERROR_INVALID_DATA;
    *rate = static_cast<int>(config.dcb.BaudRate);
    return 0;
}

int spooler_resolve_ipv4(const char *host, char *address, int size) {
    if (!host || !*host || !address || size < 16) return ERROR_INVALID_PARAMETER;
    WSADATA data;
    if (const int started = WSAStartup(MAKEWORD(2, 2), &data)) return started;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    int result = getaddrinfo(host, nullptr, &hints, &found);
    if (result == 0 && found) {
        // The address is in network byte order, so its bytes in memory already read left to right:
        // C0 A8 00 0A prints as 192.168.0.10.
        const unsigned char *b =
            reinterpret_cast<const unsigned char *>(&reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr);
        std::snprintf(address, static_cast<std::size_t>(size), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    } else if (result == 0) {
        result = WSAHOST_NOT_FOUND;
    }
    // The list is freed while Winsock is still started; the cleanup then balances the startup on
    // success and failure alike.
    if (found) freeaddrinfo(found);
    WSACleanup();
    return result;
}

}  // namespace moze::os
