// The reply reader behind ReadDataEOF, KVAD_GetPrinterStatus and KVAD_GetSN
// over a port that answers from a script: chunks of bytes and failing reads
// in any order. Whatever arrives, nothing is stored outside the caller's
// room, the count tells what was stored and the serial number stays within
// its 32 bytes.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz.h"
#include "mozelabel/label.h"
#include "mozelabel/printer.h"
#include "support/fake_printer.h"

// The reader pauses 20 ms between its polls and the queries before they
// read; here the pauses take no time, so an input costs microseconds.
extern "C" int nanosleep(const struct timespec *, struct timespec *) { return 0; }

namespace {

constexpr int kCodes[] = {-331, -332, -309, -2, 121, 995, 10054, 1};

// The port's script from the rest of the input: a byte with the top bit set
// is a failing call (one of kCodes), any other byte n is a chunk of n bytes.
void script(moze::test::Reader &in, moze::test::FakePort &port) {
    while (in.left() > 0) {
        const std::uint8_t head = in.byte();
        if (head & 0x80) {
            // Results line up with the calls: the chunks before take theirs.
            while (port.readexist_results.size() < port.readexist_chunks.size()) port.readexist_results.push_back(0);
            port.readexist_results.push_back(kCodes[head & 7]);
        } else {
            port.readexist_chunks.push_back(in.bytes(head));
        }
    }
}

void read_data_eof(moze::test::Reader &in, Printer *printer, moze::test::FakePort &port) {
    const int offset = static_cast<int>(in.byte() % 48) - 4;
    const int size = static_cast<int>(in.byte() % 48) - 4;
    const unsigned char start = in.byte(), end = in.byte();
    script(in, port);
    const std::size_t block = size > 0 ? static_cast<std::size_t>(size) : 0;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[block]);
    int read = -12345;
    const int rc = ReadDataEOF(printer, buffer.get(), offset, size, start, end, &read);
    if (offset < 0 || size < 0 || offset > size) {
        FUZZ_CHECK(rc == -1);
        return;
    }
    FUZZ_CHECK(read >= 0 && read <= size - offset);
    if (rc == 0) FUZZ_CHECK(read >= 1 && buffer[static_cast<std::size_t>(offset + read - 1)] == end);
    FUZZ_CHECK(port.readexist_calls <= 11);
}

void status(moze::test::Reader &in, Printer *printer, moze::test::FakePort &port) {
    const std::uint8_t head = in.byte();
    port.read_result = (head & 0x80) ? kCodes[head & 7] : 0;
    port.read_data = in.rest();
    int value = -12345;
    const int rc = KVAD_GetPrinterStatus(printer, &value);
    FUZZ_CHECK(value >= 0 && value <= 255);
    if (rc == 0) FUZZ_CHECK(!port.read_counts.empty() && port.read_counts[0] == 1);
}

void serial_number(moze::test::Reader &in, Printer *printer, moze::test::FakePort &port) {
    script(in, port);
    std::unique_ptr<char[]> text(new char[32]);
    std::memset(text.get(), 'x', 32);
    const int rc = KVAD_GetSN(printer, text.get());
    FUZZ_CHECK(std::memchr(text.get(), '\0', 32) != nullptr);
    FUZZ_CHECK(rc == 0 || rc == -332 || rc == -9 ||
               std::find(std::begin(kCodes), std::end(kCodes), rc) != std::end(kCodes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    moze::test::Reader in(data, size);
    moze::test::FakePort port;
    auto printer = moze::test::printer_on(port, "ML-310");
    FUZZ_CHECK(printer != nullptr);
    switch (in.byte() % 3) {
        case 0: read_data_eof(in, printer.get(), port); break;
        case 1: status(in, printer.get(), port); break;
        default: serial_number(in, printer.get(), port); break;
    }
    return 0;
}
