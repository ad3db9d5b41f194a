// Why a setting string or port URI is refused, field by field, and what an
// accepted one opens. The verdict is always the creator's own: the text
// only explains it, so the two cannot disagree.
#include <cstring>
#include <string>

#include "io/setting_string.h"
#include "io/net_address.h"
#include "io/serial.h"
#include "mozelabel/moze_io_port.h"
#include "mozelabel/moze_io_uri.h"
#include "os/os.h"

namespace moze {
namespace {

constexpr char kKinds[] = "a setting begins with its kind: COM, BSP, NET, USB, LPT or FILE";
constexpr char kBuses[] = "a port URI's bus is COM, BSP, NET, USB, LPT or FILE";
constexpr char kPortRule[] = "a port is a decimal number from 1 to 65535";
constexpr char kAddressRule[] = "an address is an IPv4 address (a.b.c.d, each 0 to 255) or a host name";

// "NAME (field N) 'TEXT' refused, RULE"; a URI's parts have no field number.
std::string refused(const char *name, int field, const char *text, const std::string &rule) {
    std::string out = name;
    if (field > 0) out += " (field " + std::to_string(field) + ")";
    return out + " '" + (text ? text : "") + "' refused, " + rule;
}

std::string rate_rule() { return "a baud rate is one of " + serial_rate_names(); }

bool is(const char *bus, const char *name) { return bus && std::strcmp(bus, name) == 0; }

// The kind word of a setting's first field, upper case ("FIL" for a file).
std::string kind_of(const char *field) {
    std::string kind(field, std::strlen(field) < 3 ? std::strlen(field) : 3);
    for (char &c : kind)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return kind;
}

// The parts of a parsed URI, checked in the order the backends check them.
// `fields` numbers them as the setting string's fields they came from.
std::string uri_reason(const moze_io_uri &uri, bool fields) {
    const int device_field = fields ? 1 : 0;
    if (is(uri.bus, "NET")) {
        const char *ip = moze_io_uri_get_option(&uri, "ip");
        const char *port = moze_io_uri_get_option(&uri, "port");
        if (!ip) return "no ip option, a network port needs an address";
        const char *bad = nullptr;
        if (net_check_options(ip, port, &bad) != 0) {
            const bool is_port = std::strcmp(bad, "port") == 0;
            return refused(bad, fields ? (is_port ? 3 : 2) : 0, is_port ? port : ip,
                           is_port ? kPortRule : kAddressRule);
        }
        return "";
    }
    if (is(uri.bus, "COM") || is(uri.bus, "BSP")) {
        const char *rate = moze_io_uri_get_option(&uri, "baudrate");
        if (!rate) return "no baudrate option, a serial port needs a baud rate (" + rate_rule() + ")";
        if (serial_rate_from_text(rate) == 0)
            return refused(fields ? "baud rate" : "baudrate", fields ? 2 : 0, rate, rate_rule());
        char path[MOZE_URI_SIZE];
        if (!os::serial_device_path(uri.device ? uri.device : "", path, sizeof path))
            return refused("device", device_field, uri.device, "the system's path for it is too long");
        return "";
    }
    if (is(uri.bus, "FILE")) {
        const char *name = moze_io_uri_get_option(&uri, "filename");
        if (!name || !*name)
            return fields ? "file name (field 2) missing, a file setting is FILE,NAME"
                          : "no filename option, a file port needs a file name";
        return "";
    }
    if (is(uri.bus, "LPT") || is(uri.bus, "USB")) return "";
    return refused("bus", 0, uri.bus, kBuses);
}

// A setting string that setting_to_uri refused: its kind, a missing field,
// or the network port field.
std::string conversion_reason(const char (&setting)[MOZE_URI_SIZE], int bad_field) {
    char copy[MOZE_URI_SIZE];
    std::memcpy(copy, setting, sizeof copy);
    char *fields[3] = {};
    int count = 0;
    split_fields(copy, ',', kSplitSkipLeadingBlanks | kSplitTrimTrailingBlanks, fields, 3, &count, nullptr);
    if (bad_field == 3) return refused("port", 3, count >= 3 ? fields[2] : "", kPortRule);
    if (count < 1 || std::strlen(fields[0]) < 3) return refused("kind", 1, count >= 1 ? fields[0] : "", kKinds);
    const std::string kind = kind_of(fields[0]);
    if (kind == "COM" || kind == "BSP")
        return "baud rate (field 2) missing, a serial setting is COMn,RATE such as COM1,9600";
    if (kind == "NET") return "ip (field 2) missing, a network setting is NET,ADDRESS[,PORT] such as NET,192.168.1.100";
    if (kind == "FIL") return "file name (field 2) missing, a file setting is FILE,NAME";
    return refused("kind", 1, fields[0], kKinds);
}

// A note on the first field an accepted setting string does not read
// ("field 4 'extra' is not used, a NET setting reads fields 1 to 3"), or "".
std::string unused_field(const char (&setting)[MOZE_URI_SIZE]) {
    struct Reads {
        const char *kind, *name;
        int fields;
    };
    static const Reads kReads[] = {{"COM", "a serial", 2}, {"BSP", "a serial", 2}, {"NET", "a network", 3},
                                   {"USB", "a USB", 4},    {"LPT", "an LPT", 1},   {"FIL", "a file", 2}};
    char copy[MOZE_URI_SIZE];
    std::memcpy(copy, setting, sizeof copy);
    constexpr int kMaxFields = 10;
    char *fields[kMaxFields] = {};
    int count = 0;
    split_fields(copy, ',', kSplitSkipLeadingBlanks | kSplitTrimTrailingBlanks, fields, kMaxFields, &count, nullptr);
    if (count < 1) return "";
    const std::string kind = kind_of(fields[0]);
    for (const Reads &r : kReads) {
        if (kind != r.kind || count <= r.fields) continue;
        std::string note = "field " + std::to_string(r.fields + 1) + " '" + fields[r.fields] + "' is not used, " +
                           r.name + " setting reads " +
                           (r.fields == 1 ? std::string("field 1 only") : "fields 1 to " + std::to_string(r.fields));
        if (kind == "LPT") note += " (a device path goes in a URI: moze:/dev/bus/LPT/" + std::string(fields[1]) + ")";
        return note;
    }
    return "";
}

// What an accepted URI's port opens.
std::string target(const moze_io_uri &uri) {
    const char *device = uri.device ? uri.device : "";
    if (is(uri.bus, "COM") || is(uri.bus, "BSP")) {
        char path[MOZE_URI_SIZE] = {};
        os::serial_device_path(device, path, sizeof path);
        return std::string("device ") + path + " at " + moze_io_uri_get_option(&uri, "baudrate") + " baud";
    }
    if (is(uri.bus, "LPT")) return std::string("device path ") + device;
    if (is(uri.bus, "FILE")) return std::string("file ") + moze_io_uri_get_option(&uri, "filename");
    if (is(uri.bus, "USB")) return "the USB printer the device search finds";
    if (is(uri.bus, "NET")) {
        const char *port = moze_io_uri_get_option(&uri, "port");
        return std::string("address ") + moze_io_uri_get_option(&uri, "ip") + ", port " + (port ? port : "9100");
    }
    return "";
}

// The setting as the creator reads it (its first 255 characters): a URI,
// or a setting string turned into one. False (with the reason) when the
// conversion fails.
bool as_uri(const char *setting, char (&copy)[MOZE_URI_SIZE], moze_io_uri &uri, bool &from_setting, std::string &why) {
    std::memset(copy, 0, sizeof copy);
    std::strncpy(copy, setting, sizeof copy - 1);
    from_setting = false;
    if (moze_io_uri_from_str(&uri, copy) == 0) return true;
    from_setting = true;
    char text[MOZE_URI_SIZE] = {};
    char fields[MOZE_URI_SIZE];  // setting_to_uri cuts its input up
    std::memcpy(fields, copy, sizeof fields);
    int bad_field = 0;
    if (std::strlen(copy) < 3 || setting_to_uri(text, MOZE_URI_SIZE - 1, fields, &bad_field) != 0 ||
        moze_io_uri_from_str(&uri, text) != 0) {
        why = conversion_reason(copy, bad_field);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace moze

MOZE_API(int) moze_io_setting_reason(const char *setting, char *buffer, int offset, int size) {
    if (!buffer || offset < 0 || size < 0 || offset >= size) return MOZE_ERR_PARAMETER;
    moze_io_port *port = nullptr;
    const int verdict = moze_io_port_creator(&port, setting);
    if (port) moze_io_port_destroy(port);
    std::string text;
    if (!setting) {
        text = "no setting given, a setting is such as COM1,9600, NET,192.168.1.100, USB, LPT1 or FILE,label.prn";
    } else {
        moze_io_uri uri;
        char copy[MOZE_URI_SIZE];
        bool from_setting = false;
        if (moze::as_uri(setting, copy, uri, from_setting, text)) {
            text = verdict == 0 ? moze::target(uri) : moze::uri_reason(uri, from_setting);
            if (verdict != 0 && text.empty()) text = std::string("setting '") + copy + "' refused";
            const std::string unused = verdict == 0 && from_setting ? moze::unused_field(copy) : "";
            if (!unused.empty()) text += (text.empty() ? "" : "; ") + unused;
        }
    }
    const std::size_t room = static_cast<std::size_t>(size - offset) - 1;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer + offset, text.data(), n);
    buffer[offset + n] = '\0';
    return verdict;
}
