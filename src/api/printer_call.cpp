#include "api/printer_call.h"

#include <chrono>
#include <thread>

#include "io/fast_thread_local.h"
#include "io/port_handles.h"

namespace moze {
namespace {

// The printer this thread's innermost call let in, so that the call's own
// checks need no second look-up.
MOZE_FAST_THREAD_LOCAL const Printer *t_in_call = nullptr;

}  // namespace

PrinterCall::PrinterCall(Printer *printer)
    : printer_(nullptr), outer_(t_in_call), outer_port_(set_port_in_call(nullptr)) {
    {
        std::lock_guard<std::mutex> guard(library_lock());
        if (!is_live_handle(printer, HandleKind::printer)) return;
        ++printer->calls;
    }
    printer_ = printer;
    printer->call_lock.lock();
    // A destroy that began while this call waited leaves the call to the
    // full look-up, which refuses it.
    if (!printer->retiring) {
        t_in_call = printer;
        set_port_in_call(printer->port);
    }
}

PrinterCall::~PrinterCall() {
    t_in_call = outer_;
    set_port_in_call(outer_port_);
    if (printer_ == nullptr) return;
    printer_->call_lock.unlock();
    // The last touch of the record: a destroy may release it right after.
    --printer_->calls;
}

const Printer *printer_in_call() { return t_in_call; }

bool publish_printer(Printer *printer) {
    std::lock_guard<std::mutex> guard(library_lock());
    return add_live_handle(printer, HandleKind::printer);
}

bool retire_printer(Printer *printer) {
    {
        std::lock_guard<std::mutex> guard(library_lock());
        if (!is_live_handle(printer, HandleKind::printer)) return false;
        remove_live_handle(printer);
        printer->retiring = true;
        // A call waiting for the lock finds the handle gone and returns -6;
        // the one inside may be waiting for a printer that does not read.
        if (printer->calls > 0 && printer->port != nullptr) kill_port_locked(printer->port);
    }
    // No call gets in any more; wait for the turn of each one still there.
    while (printer->calls > 0) {
        printer->call_lock.lock();
        printer->call_lock.unlock();
        if (printer->calls > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void attach_port(Printer *printer, moze_io_port *port) {
    std::lock_guard<std::mutex> guard(library_lock());
    printer->port = port;
    set_handle_owned(port, true);
    if (t_in_call == printer) set_port_in_call(port);
    if (printer->retiring) kill_port_locked(port);
}

moze_io_port *detach_port(Printer *printer) {
    std::lock_guard<std::mutex> guard(library_lock());
    moze_io_port *port = printer->port;
    printer->port = nullptr;
    printer->port_open = false;
    if (port != nullptr) set_handle_owned(port, false);
    if (t_in_call == printer) set_port_in_call(nullptr);
    return port;
}

void set_port_open(Printer *printer, bool open) {
    std::lock_guard<std::mutex> guard(library_lock());
    printer->port_open = open;
}

int open_port_of(Printer *printer, moze_io_port **port) {
    std::lock_guard<std::mutex> guard(library_lock());
    if (!is_live_handle(printer, HandleKind::printer)) return MOZE_ERR_INVALID_HANDLE;
    if (port == nullptr) return MOZE_ERR_PARAMETER;
    *port = nullptr;
    if (!printer->port_open || printer->port == nullptr) return MOZE_ERR_NOT_OPEN;
    *port = printer->port;
    return 0;
}

}  // namespace moze
