// mozelabel uri SETTING
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/options.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "mozex/mozex.h"

namespace moze_cli {
namespace {

const char *why_refused(const char *option) {
    return std::strcmp(option, "port") == 0 ? "a port is a decimal number from 1 to 65535"
                                            : "an address is an IPv4 address (a.b.c.d, each 0 to 255) or a host name";
}

// Says which part of a network port is wrong: a setting's field number or a
// URI's option, its text, and what it must be.
void print_refused(const char *option, int field, const char *text, int code) {
    std::string what = std::string("mozelabel uri: ") + option;
    if (field > 0) what += " (field " + std::to_string(field) + ")";
    what += std::string(" '") + (text ? text : "") + "' refused, " + why_refused(option);
    print_failure(what.c_str(), code);
}

// 0 for a URI whose network options a port would take, else the port's
// code after saying why.
int check_network(const moze_io_uri &uri, bool from_setting) {
    if (!uri.bus || std::strcmp(uri.bus, "NET") != 0) return 0;
    const char *ip = moze_io_uri_get_option(&uri, "ip");
    const char *port = moze_io_uri_get_option(&uri, "port");
    if (!ip) {
        print_failure("mozelabel uri: no ip option, a network port needs an address", MOZE_ERR_IO_SETTING);
        return MOZE_ERR_IO_SETTING;
    }
    const char *bad = nullptr;
    const int code = moze::net_check_options(ip, port, &bad);
    if (code == 0) return 0;
    const bool is_port = std::strcmp(bad, "port") == 0;
    print_refused(bad, from_setting ? (is_port ? 3 : 2) : 0, is_port ? port : ip, code);
    return code;
}

}  // namespace

void help_uri() {
    std::printf(
        "usage: mozelabel uri SETTING\n\n"
        "Prints the port URI that a setting string becomes, for example\n"
        "  mozelabel uri NET,192.168.1.100\n"
        "  moze:/dev/bus/NET/DEVICE?ip=192.168.1.100+port=9100\n"
        "A URI is printed in its canonical form. A refused setting prints its\n"
        "code and message, and for a network port which field is wrong, and\n"
        "exits with 1. Host names are taken as they are; they are looked up\n"
        "when the port connects.\n");
}

int run_uri(int argc, char **argv) {
    Args args;
    if (!parse_args("uri", argc, argv, {}, args)) return 2;
    if (args.plain.size() != 1) {
        complain("uri", args.plain.empty() ? "a SETTING is needed, for instance 'mozelabel uri NET,192.168.1.100'"
                                           : "one SETTING at a time; quote a setting that holds blanks");
        return 2;
    }
    const char *value = args.plain[0].c_str();
    moze_io_uri uri;
    char text[256] = {};
    if (moze_io_uri_from_str(&uri, value) == 0) {
        if (check_network(uri, false) != 0) return 1;
        if (moze_io_uri_to_str(&uri, text, sizeof text) == 0) {
            std::printf("%s\n", text);
            return 0;
        }
    }
    char setting[256] = {};
    std::strncpy(setting, value, sizeof setting - 1);
    char field3[256] = {};
    {
        // The port field as typed, for the message.
        char copy[256] = {};
        std::strncpy(copy, value, sizeof copy - 1);
        char *fields[4] = {};
        int count = 0;
        moze::split_fields(copy, ',', moze::kSplitSkipLeadingBlanks | moze::kSplitTrimTrailingBlanks, fields, 4,
                           &count, nullptr);
        if (count >= 3) std::strncpy(field3, fields[2], sizeof field3 - 1);
    }
    int bad_field = 0;
    const int result = moze::setting_to_uri(text, sizeof text - 1, setting, &bad_field);
    if (result != 0) {
        if (bad_field == 3)
            print_refused("port", 3, field3, result);
        else
            print_failure("mozelabel uri", result);
        return 1;
    }
    if (moze_io_uri_from_str(&uri, text) != 0) {
        print_failure("mozelabel uri", MOZE_ERR_IO_SETTING);
        return 1;
    }
    if (check_network(uri, true) != 0) return 1;
    std::printf("%s\n", text);
    return 0;
}

}  // namespace moze_cli
