/*
 * Opens whatever a --port value names and explains a failure in terms of that value. The prefix
 * "queue:" decides the route, through the system's print queues or straight to the library's port
 * opener, and the same test decides later which explanation fits. Failures are worked out after
 * the fact by asking the library about the setting again.
 */
#include "cli/port_option.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/verbs.h"
#include "mozex/mozex.h"
#include "platform/print.h"
#include "platform/queue_port.h"
#include "platform/text.h"

namespace moze_cli {
namespace {

constexpr char kQueuePrefix[] = "queue:";
// sizeof counts the terminating NUL, so the length is 6.
constexpr std::size_t kQueuePrefixLength = sizeof kQueuePrefix - 1;

// The result points into value, so it lives as long as value does. "queue:" alone gives an empty
// name, which is still a queue; null means a setting or URI.
const char *queue_name(const char *value) {
    if (value && std::strncmp(value, kQueuePrefix, kQueuePrefixLength) == 0) return value + kQueuePrefixLength;
    return nullptr;
}

}  // namespace

const char kPortHelp[] =
    "  --port SETTING     a port setting (COM1,9600  NET,192.168.1.100  USB  LPT1\n"
    "                     FILE,label.prn) or a port URI (moze:/dev/bus/...)\n"
    "  --port queue:NAME  the port of the installed printer queue NAME (Windows\n"
    "                     spooler or CUPS; 'mozelabel queues' lists them)\n";

int open_port(Printer *printer, const char *value) {
    if (const char *name = queue_name(value)) return moze_platform::open_queue_port(printer, name);
    return PortOpen(printer, moze_platform::library_name(value ? value : "").c_str());
}

bool canonical_uri(const char *setting, char *text, int size) {
    moze_io_port *port = nullptr;
    if (moze_io_port_creator(&port, setting) != 0) return false;
    int length = 0;
    // The result is kept so that the port is destroyed whether or not its URI could be read.
    const int got = moze_io_get_uri(port, text, size, &length);
    moze_io_port_destroy(port);
    return got == 0;
}

std::string lpt_note(const char *uri) {
#ifdef _WIN32
    (void)uri;
    return "";
#else
    constexpr char kLpt[] = "moze:/dev/bus/LPT/";
    // "moze:/dev/bus/LPT/LPT1" leaves the relative name LPT1 and gets the note; a second slash, as
    // in "LPT//dev/usb/lp0", starts an absolute path and gets none.
    if (std::strncmp(uri, kLpt, sizeof kLpt - 1) != 0 || uri[sizeof kLpt - 1] == '/') return "";
    const std::string device = uri + sizeof kLpt - 1;
    return "; on Linux that is the file " + device + " in the current folder, and a printer's device is a path " +
           "such as /dev/usb/lp0, given as moze:/dev/bus/LPT//dev/usb/lp0";
#endif
}

const char *spooler_state(int code) {
#ifdef _WIN32
    constexpr int kRpcServerUnavailable = 1722;
    return code == kRpcServerUnavailable ? "the print spooler service is not running (RPC server unavailable)"
                                         : nullptr;
#else
    return code == ECONNREFUSED ? "no CUPS scheduler is running (connection refused)" : nullptr;
#endif
}

void print_port_failure(const char *what, const char *value, int code) {
    const char *name = queue_name(value);
    // A queue failure that is neither of these two cases falls through to the plain message, with
    // no context.
    if (name && spooler_state(code)) {
        print_failure((std::string(what) + ": " + spooler_state(code)).c_str(), code);
        return;
    }
    if (name && moze::unknown_queue(code)) {
        moze_platform::print_to(stderr, "%s: no printer queue named '%s' (%d); 'mozelabel queues' lists them\n", what,
                                name, code);
        return;
    }
    std::string context;
    if (!name) {
        // Which field was refused, or what the open tried.
        const std::string setting = moze_platform::library_name(value);
        char reason[512] = {};
        const int verdict = moze_io_setting_reason(setting.c_str(), reason, 0, sizeof reason);
        char uri[MOZE_URI_SIZE] = {};
        if (verdict == 0 && canonical_uri(setting.c_str(), uri, sizeof uri)) std::strcat(reason, lpt_note(uri).c_str());
        // The reason quotes the setting in the library's 8-bit form.
        const std::string why = moze_platform::system_8bit_text(reason);
        // A refused setting reads "what: reason"; an accepted one whose open failed reads "what
        // (reason)".
        if (!why.empty()) context = verdict != 0 ? ": " + why : " (" + why + ")";
    }
    print_failure((what + context).c_str(), code);
}

}  // namespace moze_cli
