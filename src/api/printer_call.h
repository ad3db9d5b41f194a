// One call at a time on a printer handle, and a destroy that waits for the
// call under way.
//
// Every exported function that takes a printer handle starts with a
// PrinterCall. For a live handle it counts the call and takes the handle's
// call lock until the function returns; for any other pointer it does
// nothing (the function's own check then gives -6). PrinterDestroy retires
// the handle first: it leaves the live set, so no new call gets in; a call
// under way has its port's transfer killed; and the record is released only
// once every call has left.
#pragma once

#include "api/printer_record.h"

namespace moze {

class PrinterCall {
public:
    explicit PrinterCall(Printer *printer);
    ~PrinterCall();
    PrinterCall(const PrinterCall &) = delete;
    PrinterCall &operator=(const PrinterCall &) = delete;

private:
    Printer *printer_;                // null when the handle was not live
    const Printer *outer_;            // the call this one is made from, if any
    const moze_io_port *outer_port_;  // and its port
};

// Adds a made printer to the live handles: true, or false without memory.
bool publish_printer(Printer *printer);

// Takes a live printer out of the live handles, kills the transfer of a
// call under way, and waits until no call is inside: true, then the caller
// may release the record. False when the handle was not live.
bool retire_printer(Printer *printer);

// Gives the printer its port (which a destroy under way then kills at once)
// and marks the port as the printer's, so that only the printer destroys it.
void attach_port(Printer *printer, moze_io_port *port);
// Takes the port away from the printer (null when it had none); port_open is
// cleared. The caller destroys the port.
moze_io_port *detach_port(Printer *printer);
// Sets port_open, where another thread's GetPrinterPort may look.
void set_port_open(Printer *printer, bool open);

// GetPrinterPort: the open port of a live printer, looked up under the
// library's lock and not the printer's, so that another thread gets it
// while a call waits on the printer. 0; -6, -1 for a null out, -309.
int open_port_of(Printer *printer, moze_io_port **port);

}  // namespace moze
