#include "io/serial.h"

#include <cstring>

#include "io/backend.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_uri.h"
#include "os/os.h"

namespace moze {
namespace {

struct AcceptedRate {
    const char *text;
    int rate;
};
constexpr AcceptedRate kAcceptedRates[] = {
    {"1200", 1200},   {"2400", 2400},   {"4800", 4800},   {"9600", 9600},
    {"19200", 19200}, {"38400", 38400}, {"57600", 57600}, {"115200", 115200},
};

// readexist waits this little for what has arrived: 5 ms after the last
// byte, (room + 10) ms when nothing comes.
constexpr os::CommTimeouts kExistTimeouts = {5, 1, 10, 0, 0};

moze_io_serial *serial_of(void *state) { return static_cast<moze_io_serial *>(state); }

int line_write(moze_io_device *state, const unsigned char *data, std::uint32_t length, std::uint32_t *moved,
               std::uint32_t /*wait_ms: the line's timeouts bound it*/) {
    return os::serial_write(state->handle, state->serial_keep, data, length, moved, &state->stop);
}

int line_read(moze_io_device *state, unsigned char *data, std::uint32_t length, std::uint32_t *moved) {
    return os::serial_read(state->handle, state->serial_keep, data, length, moved, &state->stop);
}

void line_timeouts(moze_io_device *state, const os::CommTimeouts &timeouts) {
    os::serial_set_timeouts(state->handle, &state->serial_keep, timeouts);
}

}  // namespace

// Synchronous requests bounded by the line's own timeouts, on a line opened
// cancelable where the system knows the difference, so that a kill can cut
// them short.
const DeviceMethod kSerialLineMethod = {false, true, line_write, nullptr, line_read, line_timeouts, kReadOnce, 0, 0};

namespace {

// Reads the line's timeouts, puts in the read members of wanted and, with
// with_write, its write members, and applies them: -312 / -313 as
// SetupSerial reports them.
int apply_timeouts(os::FileHandle line, os::SerialKeep *keep, const os::CommTimeouts &wanted, bool with_write) {
    os::CommTimeouts t;
    if (os::serial_get_timeouts(line, *keep, &t) != 0) return MOZE_ERR_GET_ATTRIBUTES;
    t.read_interval = wanted.read_interval;
    t.read_multiplier = wanted.read_multiplier;
    t.read_constant = wanted.read_constant;
    if (with_write) {
        t.write_multiplier = wanted.write_multiplier;
        t.write_constant = wanted.write_constant;
    }
    if (os::serial_set_timeouts(line, keep, t) != 0) return MOZE_ERR_SET_ATTRIBUTES;
    return 0;
}

int apply_own_timeouts(os::FileHandle line, os::SerialKeep *keep, const moze_io_timeout &t) {
    return apply_timeouts(line, keep, comm_timeouts(t), true);
}

}  // namespace

int serial_rate_from_text(const char *text) {
    if (!text) return 0;
    for (const AcceptedRate &r : kAcceptedRates) {
        if (std::strcmp(text, r.text) == 0) return r.rate;
    }
    return 0;
}

std::string serial_rate_names() {
    std::string out;
    const std::size_t count = sizeof kAcceptedRates / sizeof kAcceptedRates[0];
    for (std::size_t i = 0; i < count; ++i)
        out += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + kAcceptedRates[i].text;
    return out;
}

int serial_write_constant(int send_chunk, int baud_rate) {
    constexpr std::uint32_t kFloor = 2000;
    constexpr std::uint32_t kBitsPerByte = 8;
    // Milliseconds allowed per whole second the chunk takes on the line.
    constexpr std::uint32_t kMsPerLineSecond = 600;
    if (baud_rate <= 0) return static_cast<int>(kFloor);
    const std::uint32_t bits = static_cast<std::uint32_t>(send_chunk) * kBitsPerByte;
    const std::uint32_t seconds = bits / static_cast<std::uint32_t>(baud_rate);
    const std::uint32_t ms = seconds * kMsPerLineSecond;
    return static_cast<int>(ms < kFloor ? kFloor : ms);
}

int SetupSerial(os::FileHandle line, os::SerialKeep *keep, int baud_rate, const moze_io_timeout &timeouts,
                int queue_size) {
    os::SerialState state;
    if (os::serial_get_state(line, &state) != 0) return MOZE_ERR_GET_ATTRIBUTES;
    os::SerialFormat format = os::serial_state_format(state);
    format.baud_rate = static_cast<std::uint32_t>(baud_rate);
    format.byte_size = os::kEightDataBits;
    format.parity = os::kNoParity;
    format.stop_bits = os::kOneStopBit;
    format.outx_cts_flow = true;
    format.outx_dsr_flow = true;
    format.dtr_control = os::kLineHandshake;
    format.out_x = false;
    format.in_x = false;
    format.rts_control = os::kLineHandshake;
    os::serial_state_put_format(&state, format);
    if (os::serial_set_state(line, state) != 0) return MOZE_ERR_SET_ATTRIBUTES;

    const int rc = apply_own_timeouts(line, keep, timeouts);
    if (rc != 0) return rc;

    const std::uint32_t queue = static_cast<std::uint32_t>(queue_size);
    if (os::serial_setup_queues(line, queue, queue) != 0) return MOZE_ERR_SET_ATTRIBUTES;
    return os::serial_purge(line);
}

int SerialSetUri(void *state, const char *uri) {
    moze_io_serial *s = serial_of(state);
    if (!s) return MOZE_ERR_IO_SETTING;
    moze_io_uri parsed;
    const int rc = moze_io_uri_from_str(&parsed, uri);
    if (rc != 0) return rc;
    const char *rate_text = moze_io_uri_get_option(&parsed, "baudrate");
    if (!rate_text) return MOZE_ERR_IO_SETTING;
    const int rate = serial_rate_from_text(rate_text);
    if (rate == 0) return MOZE_ERR_BAUD_RATE;

    // Everything is checked before the state changes, so a refused URI
    // leaves the previous one in force.
    char path[sizeof s->device.device_path];
    if (!os::serial_device_path(parsed.device ? parsed.device : "", path, sizeof path)) return MOZE_ERR_IO_SETTING;
    const int kept = keep_uri(parsed, s->device.uri, &s->device.uri_set);
    if (kept != 0) return kept;
    s->baud_rate = rate;
    std::memcpy(s->device.device_path, path, sizeof path);
    return 0;
}

int SerialOpen(void *state) {
    moze_io_serial *s = serial_of(state);
    if (!s || !s->device.uri_set) return MOZE_ERR_IO_SETTING;
    if (s->auto_write_timeout) {
        s->device.timeouts.write_constant = serial_write_constant(s->device.send_chunk, s->baud_rate);
    }
    int rc = DEV_OPEN(&s->device);
    if (rc != 0) return rc;
    rc = os::serial_claim(s->device.handle);
    if (rc == 0) {
        rc = SetupSerial(s->device.handle, &s->device.serial_keep, s->baud_rate, s->device.timeouts,
                         s->device.send_chunk);
    }
    // A line that could not be set up is closed again: left open it would
    // answer a retried open with "already open" for a port that never
    // opened.
    if (rc != 0) DEV_CLOSE(&s->device);
    return rc;
}

int SerialSetTimeout(void *state, moze_io_timeout timeouts) {
    moze_io_serial *s = serial_of(state);
    const int rc = DevSetTimeout(s ? &s->device : nullptr, timeouts);
    if (s) s->auto_write_timeout = 0;
    return rc;
}

int SerialReadExist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    moze_io_serial *s = serial_of(state);
    const bool open = s && s->device.opened && s->device.handle != os::kNoFile;
    // The short timeouts hold for this call only; failures to change them
    // leave the port's own, which still bound the read.
    if (open) apply_timeouts(s->device.handle, &s->device.serial_keep, kExistTimeouts, false);
    const int rc = DevReadExist(s ? &s->device : nullptr, buffer, offset, length, read);
    if (open) apply_own_timeouts(s->device.handle, &s->device.serial_keep, s->device.timeouts);
    return rc;
}

namespace {

void serial_init(moze_io_serial *s) {
    DevInit(&s->device, &kSerialLineMethod);
    s->baud_rate = 0;
    s->auto_write_timeout = 1;
}

}  // namespace

int SerialCreator(moze_io_backend **out) {
    moze_io_backend slots = device_slots();
    slots.set_uri = SerialSetUri;
    slots.open = SerialOpen;
    slots.set_timeout = SerialSetTimeout;
    slots.readexist = SerialReadExist;
    return create_backend(out, slots, serial_init);
}

int SerialDestroy(moze_io_backend *backend) { return destroy_backend<moze_io_serial>(backend); }

}  // namespace moze
