// mozelabel-printer: the label printers of this SDK as IPP Everywhere
// printers, so that any application prints to them without a driver.
#include <pappl/pappl.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mozelabel/moze_version.h"
#include "printer/device_uri.h"
#include "printer/label_driver.h"
#include "printer/label_models.h"
#include "printer/printer_state.h"

namespace {

// One --printer argument after parse_printer has split it. The entries wait in Options until main
// has loaded the saved state, because only then is it known which of them already exist.
struct PrinterEntry {
    std::string name, driver, setting;
};

// The command line's result; the values here apply when an option is absent. An empty state_dir
// makes main call default_state_dir. The address of app goes to PAPPL as the driver callbacks'
// data, so this object must outlive the running system, which it does as a local of main.
struct Options {
    std::string listen_host = "localhost";
    int port = 8631;
    std::string state_dir;
    std::string log = "-";
    pappl_loglevel_t log_level = PAPPL_LOGLEVEL_INFO;
    bool remote_admin = false;
    std::vector<PrinterEntry> printers;
    moze_pa::AppSettings app;
};

void usage(FILE *out) {
    std::fprintf(out,
                 "usage: mozelabel-printer [--listen HOST:PORT] [--state-dir DIR] [--printer NAME,DRIVER,SETTING]...\n"
                 "                         [--retry-ms N] [--no-dnssd] [--remote-admin] [--log FILE]\n"
                 "                         [--log-level LEVEL]\n"
                 "       mozelabel-printer --drivers\n\n"
                 "Serves label printers as IPP Everywhere printers: any application, CUPS queue\n"
                 "or computer on the network prints PWG and Apple raster, PNG and JPEG to\n"
                 "them with no driver; each page becomes one label.\n\n"
                 "  --listen HOST:PORT   where IPP and the web interface listen (default\n"
                 "                       localhost:8631; '*:8631' for every address)\n"
                 "  --state-dir DIR      printers, settings and spooled jobs (default\n"
                 "                       $STATE_DIRECTORY, else ~/.local/state/mozelabel-printer)\n"
                 "  --printer NAME,DRIVER,SETTING\n"
                 "                       adds a printer at start unless one of that name exists:\n"
                 "                       a driver of --drivers and the port setting the SDK opens\n"
                 "                       (NET,ADDRESS[,PORT], COMn[,BAUD], USB, a device path, a queue)\n"
                 "  --retry-ms N         pause between tries while a printer is away (default 2000)\n"
                 "  --no-dnssd           advertise nothing with DNS-SD\n"
                 "  --remote-admin       let other computers use the administration pages\n"
                 "                       (set a password on the web interface first)\n"
                 "  --log FILE           log file, '-' for standard error (default), 'syslog'\n"
                 "  --log-level LEVEL    debug, info (default), warn or error\n"
                 "  --drivers            lists the drivers (one per label model) and quits\n");
}

// Returns false in every case, so that a parser can report and give up in one statement, "return
// fail(...)". main turns that false into exit status 2.
bool fail(const std::string &text) {
    std::fprintf(stderr, "mozelabel-printer: %s (see mozelabel-printer --help)\n", text.c_str());
    return false;
}

// Splits at the last colon, so a host may contain colons itself: "[::1]:8631" gives host "[::1]"
// and port 8631. Text without a colon or with nothing before it is refused. host and port are
// written only after every check has passed, so a refused value leaves the defaults alone.
bool parse_listen(const std::string &text, std::string &host, int &port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    char *end = nullptr;
    const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
    // A character left after the digits makes *end non-zero. An empty port, as in "localhost:",
    // converts to 0 and is caught by the range check.
    if (*end || value < 1 || value > 65535) return false;
    host = text.substr(0, colon);
    port = static_cast<int>(value);
    return true;
}

// Only the first two commas separate fields, since a port setting has commas of its own:
// "Lab,m1,COM3,9600" gives name "Lab", driver "m1" and setting "COM3,9600". An empty name or
// setting is refused here; the driver is left to the lookup in parse_options.
bool parse_printer(const std::string &text, PrinterEntry &entry) {
    const std::size_t a = text.find(',');
    // With no first comma b becomes npos as well, so the one test below covers both missing
    // commas.
    const std::size_t b = a == std::string::npos ? a : text.find(',', a + 1);
    if (b == std::string::npos) return false;
    entry.name = text.substr(0, a);
    entry.driver = text.substr(a + 1, b - a - 1);
    entry.setting = text.substr(b + 1);
    return !entry.name.empty() && !entry.setting.empty();
}

// Takes the first of STATE_DIRECTORY, XDG_STATE_HOME and HOME that is set and not empty, and falls
// back to the current directory. STATE_DIRECTORY is used as it stands, while the others get a
// subdirectory for this program.
std::string default_state_dir() {
    // systemd separates several state directories with colons; the first is taken, so
    // "/var/lib/a:/var/lib/b" gives "/var/lib/a".
    if (const char *d = std::getenv("STATE_DIRECTORY"); d && *d) return std::string(d).substr(0, std::strcspn(d, ":"));
    if (const char *d = std::getenv("XDG_STATE_HOME"); d && *d) return std::string(d) + "/mozelabel-printer";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/mozelabel-printer";
}

// Reads the arguments from left to right and stops at the first bad one. A repeated option
// overwrites the earlier value, but each --printer adds an entry. --help exits from in here,
// whereas --drivers only sets a flag, so the arguments after it are still checked before main
// prints the list.
bool parse_options(int argc, char **argv, Options &o, bool &list_drivers) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference and moves it onto the value, so the loop's own ++i then goes to
        // the next option. Whatever follows is taken as the value, even if it begins with dashes.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) return fail(arg + " needs a value");
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (arg == "--drivers") {
            list_drivers = true;
        } else if (arg == "--listen") {
            if (!value(v)) return false;
            if (!parse_listen(v, o.listen_host, o.port)) return fail("--listen takes HOST:PORT, not '" + v + "'");
        } else if (arg == "--state-dir") {
            if (!value(o.state_dir)) return false;
        } else if (arg == "--printer") {
            PrinterEntry entry;
            if (!value(v)) return false;
            if (!parse_printer(v, entry)) return fail("--printer takes NAME,DRIVER,SETTING, not '" + v + "'");
            // Looking the driver up now reports a misspelt one before any directory or printer
            // system is made.
            if (!moze_pa::find_label_model(entry.driver))
                return fail("no driver '" + entry.driver + "' (see --drivers)");
            o.printers.push_back(entry);
        } else if (arg == "--retry-ms") {
            if (!value(v)) return false;
            char *end = nullptr;
            const long ms = std::strtol(v.c_str(), &end, 10);
            // An empty value converts to 0 and fails the lower limit; "500ms" fails because *end
            // is then 'm'.
            if (*end || ms < 10 || ms > 600000) return fail("--retry-ms takes 10 to 600000, not '" + v + "'");
            o.app.retry_ms = static_cast<int>(ms);
        } else if (arg == "--no-dnssd") {
            o.app.dnssd = false;
        } else if (arg == "--remote-admin") {
            o.remote_admin = true;
        } else if (arg == "--log") {
            if (!value(o.log)) return false;
        } else if (arg == "--log-level") {
            if (!value(v)) return false;
            if (v == "debug") o.log_level = PAPPL_LOGLEVEL_DEBUG;
            else if (v == "info") o.log_level = PAPPL_LOGLEVEL_INFO;
            else if (v == "warn") o.log_level = PAPPL_LOGLEVEL_WARN;
            else if (v == "error") o.log_level = PAPPL_LOGLEVEL_ERROR;
            else return fail("--log-level takes debug, info, warn or error, not '" + v + "'");
        } else {
            return fail("unknown option '" + arg + "'");
        }
    }
    return true;
}

// Makes each missing directory along the path, parents first: "/a/b" tries "/a" at i = 2 and
// "/a/b" at i = 4. The test i > 0 passes over a leading slash, which would otherwise give an empty
// path. EEXIST counts as success, so a second start works. On failure errno is still mkdir's, and
// main prints it.
bool make_dir(const std::string &path) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// A null name withdraws the printer's DNS-SD registration. The unused second parameter gives the
// function the shape papplSystemIteratePrinters calls.
void stop_advertising(pappl_printer_t *printer, void *) { papplPrinterSetDNSSDName(printer, nullptr); }

// data is the pointer main passes to papplSystemSetPrinterDrivers, the address of its AppSettings;
// the cast depends on the two staying the same type.
void on_printer_created(pappl_printer_t *printer, void *data) {
    if (!static_cast<moze_pa::AppSettings *>(data)->dnssd) stop_advertising(printer, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    bool list_drivers = false;
    // Status 2 means a bad command line; the failures further down return 1.
    if (!parse_options(argc, argv, o, list_drivers)) return 2;
    if (list_drivers) {
        for (const moze_pa::LabelModel &m : moze_pa::label_models())
            std::printf("%-10s %s, %d dpi, %d dots (%.0f mm) wide\n", m.driver.c_str(), m.full_name.c_str(), m.dpi,
                        m.print_width, m.print_width_mm());
        return 0;
    }
    if (o.state_dir.empty()) o.state_dir = default_state_dir();
    const std::string spool_dir = o.state_dir + "/spool";
    for (const std::string &d : {o.state_dir, spool_dir}) {
        if (!make_dir(d)) {
            std::fprintf(stderr, "mozelabel-printer: cannot make %s: %s\n", d.c_str(), std::strerror(errno));
            return 1;
        }
    }
    const std::string state_file = o.state_dir + "/mozelabel-printer.state";

    pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG |
                                PAPPL_SOPTIONS_WEB_SECURITY;
    // Without this flag PAPPL keeps the administration pages to the local computer.
    if (o.remote_admin) soptions |= PAPPL_SOPTIONS_WEB_REMOTE;
    // The port is given here, the host only with the listeners below. The two subtypes, _print and
    // _universal, are those IPP Everywhere and AirPrint clients browse for.
    pappl_system_t *system = papplSystemCreate(soptions, "mozelabel printers", o.port, "_print,_universal",
                                               spool_dir.c_str(), o.log.c_str(), o.log_level, nullptr, false);
    if (system == nullptr) {
        std::fprintf(stderr, "mozelabel-printer: the printer system could not be made\n");
        return 1;
    }
    // '*' becomes a null host, with which PAPPL listens on every address.
    const std::string listen = o.listen_host == "*" ? std::string() : o.listen_host;
    if (!papplSystemAddListeners(system, listen.empty() ? nullptr : listen.c_str())) {
        std::fprintf(stderr, "mozelabel-printer: cannot listen on %s:%d\n", o.listen_host.c_str(), o.port);
        papplSystemDelete(system);
        return 1;
    }
    // The device scheme, the filters and the drivers have to be registered before the state is
    // loaded: the saved printers are made again from their driver names and device URIs, which
    // must be known by then.
    moze_pa::register_device_scheme();
    moze_pa::register_picture_filters(system);
    // The vector lives until main returns, so the array passed by address stays valid for the
    // whole run.
    std::vector<pappl_pr_driver_t> drivers = moze_pa::driver_list();
    papplSystemSetPrinterDrivers(system, static_cast<int>(drivers.size()), drivers.data(), nullptr, on_printer_created,
                                 moze_pa::label_driver_callback, &o.app);
    papplSystemSetFooterHTML(system, "mozelabel " MOZELABEL_VERSION_STRING);
    if (!o.app.dnssd) papplSystemSetDNSSDName(system, nullptr);

    // Loaded before the --printer entries so that the lookup below can find the saved printers.
    // The result is not tested: at a first start there is no state file, and the program goes on
    // with no printers.
    papplSystemLoadState(system, state_file.c_str());
    for (const PrinterEntry &p : o.printers) {
        // The lookup goes by resource path, "/ipp/print/Lab" for a printer named "Lab". One that
        // is found is skipped with its saved driver and setting, whatever the command line says.
        const std::string resource = "/ipp/print/" + p.name;
        if (papplSystemFindPrinter(system, resource.c_str(), 0, nullptr)) continue;
        const std::string uri = moze_pa::device_uri_for(p.setting);
        if (!papplPrinterCreate(system, 0, p.name.c_str(), p.driver.c_str(), nullptr, uri.c_str())) {
            std::fprintf(stderr, "mozelabel-printer: printer '%s' (%s, %s) could not be added: %s\n", p.name.c_str(),
                         p.driver.c_str(), p.setting.c_str(), std::strerror(errno));
            papplSystemDelete(system);
            return 1;
        }
    }
    // Repeats the withdrawal for each printer present by now, including those that came from the
    // state file.
    if (!o.app.dnssd) papplSystemIteratePrinters(system, stop_advertising, nullptr);
    // The callback keeps the bare pointer from c_str(), so state_file must neither change nor go
    // out of scope before papplSystemRun returns.
    papplSystemSetSaveCallback(system, (pappl_save_cb_t)papplSystemSaveState, (void *)state_file.c_str());
    // Blocks until the system is shut down; the delete after it therefore runs with no jobs being
    // served.
    papplSystemRun(system);
    papplSystemDelete(system);
    return 0;
}
