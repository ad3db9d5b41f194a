// Printer queues through CUPS: the server libcups is configured for
// (CUPS_SERVER, client.conf, else the local default), asked over IPP with a
// bounded connection and bounded requests, so that a server that is down or
// stuck gives a code instead of a hang.
#include "os/os_spooler.h"

#include "os/os_base.h"

#include <cups/cups.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace moze::os {

namespace {
std::atomic<int> g_timeout_ms{kSpoolerTimeoutMs};
}  // namespace

int spooler_timeout_ms() { return g_timeout_ms.load(); }
void set_spooler_timeout_ms(int ms) { g_timeout_ms = ms > 0 ? ms : kSpoolerTimeoutMs; }

namespace {

struct Connection {
    http_t *http = nullptr;
    bool timed_out = false;
    ~Connection() {
        if (http) httpClose(http);
    }
};

// Called by libcups while it waits for the server: stop once the bound is
// spent (libcups calls this when its own timeout has passed without data).
int stop_waiting(http_t *, void *context) {
    static_cast<Connection *>(context)->timed_out = true;
    return 0;
}

int connect_server(Connection &connection) {
    int cancel = 0;
    errno = 0;
    const std::uint32_t start = tick_ms();
    const int timeout_ms = spooler_timeout_ms();
    connection.http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeout_ms, &cancel);
    if (!connection.http) {
        // A missing socket file or a closed port both mean that no server is
        // there to ask; ENOENT is kept for queues the server does not know.
        // libcups leaves no reason behind when its connect wait runs out.
        const bool waited_out = tick_ms() - start >= static_cast<std::uint32_t>(timeout_ms) - 50u;
        return errno == ETIMEDOUT || waited_out ? ETIMEDOUT : ECONNREFUSED;
    }
    httpSetTimeout(connection.http, timeout_ms / 1000.0, stop_waiting, &connection);
    return 0;
}

int request_failure(const Connection &connection) {
    if (connection.timed_out) return ETIMEDOUT;
    switch (cupsLastError()) {
        case IPP_STATUS_ERROR_NOT_FOUND: return ENOENT;
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED: return EACCES;
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return ECONNREFUSED;
        default: return EIO;
    }
}

// CUPS queue names are printable and hold no blank, "/", "#" or "?".
bool valid_queue_name(const char *name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > 127) return false;
    for (const char *p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7F || c == '/' || c == '#' || c == '?') return false;
    }
    return true;
}

struct Queue {
    char *device_uri;
};

}  // namespace

int spooler_open(const char *name, void **queue) {
    if (!name || !queue || !*name) return EINVAL;
    // The server first: with none running, no answer says a queue is unknown.
    Connection connection;
    if (const int failure = connect_server(connection)) return failure;
    if (!valid_queue_name(name)) return ENOENT;

    char printer_uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, printer_uri, sizeof printer_uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", name);
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "device-uri");
    ipp_t *response = cupsDoRequest(connection.http, request, "/");
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const int failure = request_failure(connection);
        ippDelete(response);
        return failure;
    }
    ipp_attribute_t *attribute = ippFindAttribute(response, "device-uri", IPP_TAG_URI);
    const char *text = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    Queue *made = new (std::nothrow) Queue{strdup(text ? text : "")};
    ippDelete(response);
    if (!made || !made->device_uri) {
        if (made) std::free(made->device_uri);
        delete made;
        return ENOMEM;
    }
    *queue = made;
    return 0;
}

bool spooler_is_unknown_queue(int code) { return code == ENOENT; }

int spooler_read_info(void *queue, void *buffer, std::uint32_t size, std::uint32_t *needed) {
    if (!queue) return EBADF;
    const Queue *q = static_cast<const Queue *>(queue);
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(q->device_uri)) + 1;
    if (needed) *needed = length;
    if (!buffer || size < length) return ERANGE;
    std::memcpy(buffer, q->device_uri, length);
    return 0;
}

const char *spooler_info_port(const void *info) { return static_cast<const char *>(info); }

void spooler_close(void *queue) {
    Queue *q = static_cast<Queue *>(queue);
    if (!q) return;
    std::free(q->device_uri);
    delete q;
}

int spooler_list(bool (*visit)(const char *name, void *context), void *context) {
    if (!visit) return EINVAL;
    Connection connection;
    if (const int failure = connect_server(connection)) return failure;
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t *response = cupsDoRequest(connection.http, request, "/");
    const ipp_status_t status = cupsLastError();
    // A server with no queue at all answers "not found".
    if (status == IPP_STATUS_ERROR_NOT_FOUND && !connection.timed_out) {
        ippDelete(response);
        return 0;
    }
    if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const int failure = request_failure(connection);
        ippDelete(response);
        return failure;
    }
    for (ipp_attribute_t *a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); a;
         a = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME)) {
        const char *name = ippGetString(a, 0, nullptr);
        if (name && !visit(name, context)) break;
    }
    ippDelete(response);
    return 0;
}

}  // namespace moze::os
