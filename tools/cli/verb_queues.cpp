// mozelabel queues
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/columns.h"
#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "mozex/mozex.h"
#include "platform/print.h"
#include "platform/queue_port.h"
#include "platform/text.h"

namespace moze_cli {
namespace {

// Builds a table of the installed printer queues and prints it once all rows are known, since the
// widest name and setting decide the padding. The names are listed first, then each queue's port
// is read and turned into a setting. A failure for one queue fills its setting column with the
// reason and the run goes on, while a failed listing ends it with status 1.
struct Row {
    std::string name;
    std::string setting;
    std::string port;
};

// The context must point to the vector that run_queues hands to list_queues, because the cast
// checks nothing. Each name is copied into the vector.
bool collect(const char *name, void *context) {
    static_cast<std::vector<std::string> *>(context)->push_back(name);
    return true;
}

// Line breaks in the message become spaces so that the reason stays within its table row. The
// result has the form "(-6: message)", with the message asked for in language 9.
std::string describe_failure(int code) {
    std::string message = message_of(code, 9);
    for (char &c : message) {
        if (c == '\n') c = ' ';
    }
    return "(" + std::to_string(code) + ": " + message + ")";
}

}  // namespace

void help_queues() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel queues\n\n"
                            "Lists the printer queues installed on this system (the Windows print\n"
                            "spooler, or CUPS on Linux) with the port setting each one opens and the\n"
                            "port the queue prints through. The setting is what --port takes for\n"
                            "that printer; a program opens the queue with DriverPortOpen(handle,\n"
                            "\"NAME\"). A queue whose port this library cannot drive shows the\n"
                            "reason instead of a setting.\n");
}

int run_queues(int argc, char **argv) {
    Args args;
    if (!parse_args("queues", argc, argv, {}, args)) return 2;
    if (!args.plain.empty()) {
        complain("queues", "takes no arguments; '" + args.plain[0] + "' is one too many");
        return 2;
    }
    std::vector<std::string> names;
    if (const int listed = moze::list_queues(collect, &names)) {
        // A null state means there is no special wording for this code, and the plain verb name
        // heads the failure line.
        const char *state = spooler_state(listed);
        print_failure(state ? (std::string("mozelabel queues: ") + state).c_str() : "mozelabel queues", listed);
        return 1;
    }
    if (names.empty()) {
        moze_platform::print_to(stdout, "no printer queues are installed\n");
        return 0;
    }
    std::vector<Row> rows;
    // The starting widths are the lengths of the headings QUEUE and SETTING, so columns of short
    // values still fit their headings.
    std::size_t name_width = 5;
    std::size_t setting_width = 7;
    for (const std::string &name : names) {
        char port[moze::kSpoolerTextSize];
        char usb_list[moze::kSpoolerTextSize];
        // Listed names are already the tool's text (UTF-8 on Windows).
        Row row{name, "", ""};
        int result = moze_platform::read_queue_port(name, port, usb_list);
        if (result == 0) {
            // The port is stored before the conversion is tried, so a queue whose port gives no
            // setting still shows that port. If reading the port fails, the column stays empty.
            row.port = moze_platform::system_8bit_text(port);
            char setting[512] = {};
            result = moze::port_to_setting(port, usb_list, moze::spooler_calls().lookups, setting, sizeof setting);
            if (result == 0) row.setting = setting;
        }
        // One test serves both steps, because result holds the code of whichever ran last.
        if (result != 0) row.setting = describe_failure(result);
        name_width = std::max(name_width, text_columns(row.name));
        setting_width = std::max(setting_width, text_columns(row.setting));
        rows.push_back(row);
    }
    // Padded by the columns a name takes, so that a Chinese name lines up.
    const auto print_row = [&](const std::string &name, const std::string &setting, const std::string &port) {
        // The port comes last and needs no padding.
        moze_platform::print_to(stdout, "%s  %s  %s\n", padded(name, name_width).c_str(),
                                padded(setting, setting_width).c_str(), port.c_str());
    };
    print_row("QUEUE", "SETTING", "PORT");
    for (const Row &row : rows) print_row(row.name, row.setting, row.port);
    return 0;
}

}  // namespace moze_cli
