// White-box helpers: a printer of the library's objects wired to a fake
// port, as if its port had been opened. Only for tests linked with the
// library's objects.
#pragma once

#include <memory>

#include "api/printer_record.h"
#include "mozelabel/printer.h"
#include "mozex/mozex.h"
#include "support/fake_port.h"

namespace moze::test {

struct PrinterDeleter {
    void operator()(Printer *printer) const {
        printer->port = nullptr;  // the fake port belongs to the test
        PrinterDestroy(printer);
    }
};
using PrinterPtr = std::unique_ptr<Printer, PrinterDeleter>;

// A printer for the model name with the fake port open; null for an unknown name.
inline PrinterPtr printer_on(FakePort &port, const char *model) {
    const ModelEntry *row = moze::FindModelByName(model);
    if (row == nullptr) return nullptr;
    Printer *made = nullptr;
    if (moze::CreatePrinter(row->model_id, &made) != 0) return nullptr;
    PrinterPtr printer(made);
    printer->port = port.port();
    printer->port_open = true;
    return printer;
}

// A record like the printer's in every field (signature, context, the open
// port) that the library never handed out: calls must refuse it.
struct ForgedPrinter {
    explicit ForgedPrinter(const Printer &real) {
        record.signature = real.signature;
        record.context = real.context;
        record.port = real.port;
        record.port_open = real.port_open;
    }
    Printer *get() { return &record; }
    Printer record{};
};

}  // namespace moze::test
