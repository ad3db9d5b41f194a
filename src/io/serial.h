// The serial backend (port type 0): COM ports with a fixed line format of
// 8 data bits, no parity, 1 stop bit, RTS/CTS and DTR/DSR handshake and no
// XON/XOFF, transferred through the device-file layer's synchronous paths
// and bounded by the line's own timeouts.
#pragma once

#include <cstdint>
#include <string>

#include "io/device.h"
#include "io/port_state.h"
#include "mozelabel/moze_io_port.h"

struct moze_io_backend;

namespace moze {

// The rate for an accepted baud-rate text ("1200" ... "115200", nothing
// else: no sign, no leading zeros, no blanks), or 0.
int serial_rate_from_text(const char *text);
// The accepted rates as text for a message: "1200, 2400, ... or 115200".
std::string serial_rate_names();

// The write constant open uses while the automatic write timeout is on:
// send chunk x 8 bits, divided by the rate (remainder dropped), x 600 ms,
// at least 2000 ms. Unsigned 32-bit arithmetic throughout.
int serial_write_constant(int send_chunk, int baud_rate);

// Line format, timeouts (kept in keep where the system keeps none), queues
// and purge on a freshly opened line. 0; -312 when the line's state or timeouts cannot be read; -313 when they
// cannot be applied or the queues cannot be set; the system's code when the
// purge fails.
int SetupSerial(os::FileHandle line, os::SerialKeep *keep, int baud_rate, const moze_io_timeout &timeouts,
                int queue_size);

// How the device-file layer moves bytes over a line.
extern const DeviceMethod kSerialLineMethod;

// The record: the device-file slots (io/backend.h), with these four in
// place of the defaults. The others (get_uri, close, kill, flush,
// get_timeout, write, read, control) are exactly the device-file layer's.
int SerialCreator(moze_io_backend **out);
int SerialDestroy(moze_io_backend *backend);

// Needs a "baudrate" option of an accepted rate (-301 without, -351 for
// another); the path is the system's for the device part. A refused URI
// leaves the previous one in force.
int SerialSetUri(void *state, const char *uri);
// Derives the write constant from the rate while the automatic write
// timeout is on, opens, and sets the line up; a line that cannot be set up
// is closed again.
int SerialOpen(void *state);
// The device-file set_timeout, then the automatic write timeout ends.
int SerialSetTimeout(void *state, moze_io_timeout timeouts);
// The device-file readexist under short read timeouts, then the port's own
// timeouts again.
int SerialReadExist(void *state, unsigned char *buffer, int offset, int length, int *read);

}  // namespace moze
