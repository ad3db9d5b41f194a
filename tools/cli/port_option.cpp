#include "cli/port_option.h"

#include <cstdio>
#include <cstring>

#include "mozex/mozex.h"

namespace moze_cli {
namespace {

constexpr char kQueuePrefix[] = "queue:";
constexpr std::size_t kQueuePrefixLength = sizeof kQueuePrefix - 1;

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
    if (const char *name = queue_name(value)) return DriverPortOpen(printer, name);
    return PortOpen(printer, value ? value : "");
}

void print_port_failure(const char *what, const char *value, int code) {
    const char *name = queue_name(value);
    if (name && moze::unknown_queue(code)) {
        std::fprintf(stderr, "%s: no printer queue named '%s' (%d); 'mozelabel queues' lists them\n", what, name,
                     code);
        return;
    }
    char message[512] = {};
    if (FormatError(code, 0, message, 0, sizeof message) < 0 && code <= 0) message[0] = '\0';
    std::fprintf(stderr, "%s: %d: %s\n", what, code, message[0] ? message : "system error");
}

}  // namespace moze_cli
