// mozelabel usb [--all]
#include <cstdio>
#include <cstring>

#include "cli/options.h"
#include "cli/verbs.h"
#include "mozex/mozex.h"
#include "platform/print.h"

namespace moze_cli {
namespace {

// Gives the word for the last column. kOther, and any role without a case of its own, reads as
// "other". The results are string literals, so nobody has to free them.
const char *role_name(moze::UsbRole role) {
    switch (role) {
        case moze::UsbRole::kListed: return "listed";
        case moze::UsbRole::kSpecial: return "special";
        case moze::UsbRole::kPrintingService: return "printing service";
        default: return "other";
    }
}

// Puts "-" where a field's flag is false or its string is empty, so that no column is left blank.
// The flag is tested first, so value is not read when ok is false.
const char *text(bool ok, const char *value) { return ok && value[0] ? value : "-"; }

}  // namespace

void help_usb() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel usb [--all]\n\n"
                            "Lists the attached USB printers: location, hardware ID and what the\n"
                            "USB backend takes each for (listed: in the printer list; special: the\n"
                            "special device; printing service: owned by the system's printing\n"
                            "service), in the order the device search sees them, and says which one\n"
                            "a plain \"USB\" setting opens. --all lists the other USB devices too.\n"
                            "A listed location goes into a setting as \"USB,<location>\".\n");
}

int run_usb(int argc, char **argv) {
    Args args;
    if (!parse_args("usb", argc, argv, {{"--all", nullptr}}, args)) return 2;
    if (!args.plain.empty()) {
        complain("usb", "takes no arguments; '" + args.plain[0] + "' is one too many");
        return 2;
    }
    const bool all = args.has("--all");
    moze::os::UsbEnumeration found;
    const int result = moze::usb_enumerate_devices(&found);
    if (result != 0) {
        print_failure("mozelabel usb", result);
        return 1;
    }
    int shown = 0;
    for (const moze::os::UsbDeviceRecord &device : found.devices) {
        const moze::UsbRole role = moze::usb_role(device);
        // Devices of no printer role are passed over unless --all was given; they do not count as
        // shown.
        if (role == moze::UsbRole::kOther && !all) continue;
        // The test sees the count before it goes up, so the heading comes right before the first
        // row and not again: with two rows, shown is 0 and then 1 here. With no rows there is no
        // heading either.
        if (shown++ == 0) moze_platform::print_to(stdout, "%-28s %-36s %s\n", "LOCATION", "HARDWARE ID", "TAKEN AS");
        moze_platform::print_to(stdout, "%-28s %-36s %s\n", text(device.location_ok, device.location),
                                text(device.hardware_id_ok, device.hardware_id), role_name(role));
    }
    // With --all this means that the enumeration was empty; without it, other USB devices may
    // still be attached.
    if (shown == 0) moze_platform::print_to(stdout, "no USB printer attached\n");
    // Searches the whole enumeration and not just the rows shown, so the answer is the same with
    // and without --all.
    const moze::UsbChoice choice = moze::usb_search(found.devices, true, "");
    // A negative index means that no device was chosen. That is still an answer, so the verb exits
    // with 0 all the same.
    if (choice.index < 0) {
        moze_platform::print_to(stdout, "\"USB\" opens nothing (-372: no USB printer found)\n");
    } else {
        // The index counts in the same vector that was given to the search, and negative values
        // were ruled out above, so the cast cannot wrap round to a huge index.
        const moze::os::UsbDeviceRecord &device = found.devices[static_cast<std::size_t>(choice.index)];
        moze_platform::print_to(stdout, "\"USB\" opens %s (%s)\n", text(device.location_ok, device.location),
                                text(device.hardware_id_ok, device.hardware_id));
    }
    return 0;
}

}  // namespace moze_cli
