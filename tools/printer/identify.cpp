// Identify-Printer: a label printer has no light or display to use, so it
// shows itself by feeding to the start of the next label (HOME), which
// people at the printer see and hear.
#include "mozelabel/mozelabel.h"
#include "printer/label_link.h"
#include "printer/printer_state.h"

namespace moze_pa {

void identify_printer(pappl_printer_t *printer, pappl_identify_actions_t, const char *) {
    PrinterState *state = state_of(printer);
    if (state == nullptr) return;
    // A printer that is printing already shows itself; its job keeps the port.
    std::unique_lock<std::mutex> hold(state->port_lock, std::try_to_lock);
    if (!hold.owns_lock()) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify: the printer is printing a job.");
        return;
    }
    const int rc = with_own_port(state->model->model, state->setting, KVAD_Home);
    if (rc == 0) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify: fed to the next label.");
    } else {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "Identify: %s does not take the feed (%s).",
                        state->setting.c_str(), describe_code(rc).c_str());
    }
}

}  // namespace moze_pa
