// The check the picture targets share: a BITMAP call either refuses with a
// code and sends nothing, or sends one header line followed by exactly the
// raster it announces; and an input of at most 1 KB may not make it hold
// more than 64 MB of heap at once.
#pragma once

#include <cstdio>
#include <string>

#include "fuzz.h"
#include "support/fake_printer.h"

namespace moze::test {

// Runs call(printer) on a cleared port; its code. The wire holds what was sent.
template <typename Call>
int check_bitmap(moze::test::FakePort &port, Printer *printer, std::size_t input_size, Call call) {
    port.writes.clear();
    port.wire.clear();
    HeapPeak::reset();
    const int rc = call(printer);
    const long long peak = HeapPeak::since_reset();
    if (input_size <= 1024 && peak > (64LL << 20)) {
        std::fprintf(stderr, "a %zu-byte input held %lld bytes of heap (result %d)\n", input_size, peak, rc);
        FUZZ_CHECK(peak <= (64LL << 20));
    }
    if (rc != 0) {
        FUZZ_CHECK(port.wire.empty());
        FUZZ_CHECK(printer->context->buffer.length == 0);
        return rc;
    }
    const std::string &wire = port.wire;
    // The header line, then the raster (whose bytes may look like anything).
    const std::size_t line_end = wire.find("\r\n");
    FUZZ_CHECK(line_end != std::string::npos);
    const std::string header = wire.substr(0, line_end);
    int row_bytes = -1, rows = -1;
    char tail = 0;
    FUZZ_CHECK(std::sscanf(header.c_str(), "BITMAP 10,20,%d,%d,0%c", &row_bytes, &rows, &tail) == 2);
    FUZZ_CHECK(row_bytes >= 1 && row_bytes <= 210 && rows >= 1 && rows <= 65535);
    FUZZ_CHECK(wire.size() == line_end + 2 + static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(rows));
    return 0;
}

}  // namespace moze::test
