#include "io/serial.h"

#include <cstring>
#include <new>

#include "io/backend.h"
#include "io/result_codes.h"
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
constexpr std::uint32_t kExistInterval = 5;
constexpr std::uint32_t kExistMultiplier = 1;
constexpr std::uint32_t kExistConstant = 10;

moze_io_serial *serial_of(void *state) { return static_cast<moze_io_serial *>(state); }

std::uint32_t as_ms(int value) { return static_cast<std::uint32_t>(value); }

// Reads the line's timeouts, changes the read members and, when given, the
// write members, and applies them: -312 / -313 as SetupSerial reports them.
int apply_timeouts(os::FileHandle line, std::uint32_t read_interval, std::uint32_t read_multiplier,
                   std::uint32_t read_constant, const moze_io_timeout *write) {
    os::SerialTimeouts t;
    if (os::serial_get_timeouts(line, &t) != 0) return kErrCommStateRead;
    t.read_interval = read_interval;
    t.read_multiplier = read_multiplier;
    t.read_constant = read_constant;
    if (write) {
        t.write_multiplier = as_ms(write->write_multiplier);
        t.write_constant = as_ms(write->write_constant);
    }
    if (os::serial_set_timeouts(line, t) != 0) return kErrCommStateApply;
    return 0;
}

int apply_own_timeouts(os::FileHandle line, const moze_io_timeout &t) {
    return apply_timeouts(line, as_ms(t.read_interval), as_ms(t.read_multiplier), as_ms(t.read_constant), &t);
}

}  // namespace

int serial_rate_from_text(const char *text) {
    if (!text) return 0;
    for (const AcceptedRate &r : kAcceptedRates) {
        if (std::strcmp(text, r.text) == 0) return r.rate;
    }
    return 0;
}

int serial_write_constant(int send_chunk, int baud_rate) {
    constexpr std::uint32_t kFloor = 2000;
    if (baud_rate <= 0) return static_cast<int>(kFloor);
    const std::uint32_t bits = static_cast<std::uint32_t>(send_chunk) * 8u;
    const std::uint32_t seconds = bits / static_cast<std::uint32_t>(baud_rate);
    const std::uint32_t ms = seconds * 600u;
    return static_cast<int>(ms < kFloor ? kFloor : ms);
}

int SetupSerial(os::FileHandle line, int baud_rate, const moze_io_timeout &timeouts, int queue_size) {
    os::SerialState state;
    if (os::serial_get_state(line, &state) != 0) return kErrCommStateRead;
    os::SerialFormat format = os::serial_state_format(state);
    format.baud_rate = static_cast<std::uint32_t>(baud_rate);
    format.byte_size = 8;
    format.parity = 0;     // none
    format.stop_bits = 0;  // one
    format.outx_cts_flow = true;
    format.outx_dsr_flow = true;
    format.dtr_control = 2;  // handshake
    format.out_x = false;
    format.in_x = false;
    format.rts_control = 2;  // handshake
    os::serial_state_put_format(&state, format);
    if (os::serial_set_state(line, state) != 0) return kErrCommStateApply;

    const int rc = apply_own_timeouts(line, timeouts);
    if (rc != 0) return rc;

    const std::uint32_t queue = static_cast<std::uint32_t>(queue_size);
    if (os::serial_setup_queues(line, queue, queue) != 0) return kErrCommStateApply;
    return os::serial_purge(line);
}

int SerialSetUri(void *state, const char *uri) {
    moze_io_serial *s = serial_of(state);
    if (!s) return kErrSetting;
    moze_io_uri parsed;
    const int rc = moze_io_uri_from_str(&parsed, uri);
    if (rc != 0) return rc;
    const char *rate_text = moze_io_uri_get_option(&parsed, "baudrate");
    if (!rate_text) return kErrSetting;
    const int rate = serial_rate_from_text(rate_text);
    if (rate == 0) return kErrBaudRate;

    // Everything is checked before the state changes, so a refused URI
    // leaves the previous one in force.
    char path[sizeof s->device.device_path];
    if (!os::serial_device_path(parsed.device ? parsed.device : "", path, sizeof path)) return kErrSetting;
    char text[sizeof s->device.uri];
    std::memset(text, 0, sizeof text);
    if (moze_io_uri_to_str(&parsed, text, 255) != 0) return kErrSetting;

    s->baud_rate = rate;
    std::memcpy(s->device.device_path, path, sizeof path);
    std::memcpy(s->device.uri, text, sizeof text);
    s->device.uri_set = true;
    return 0;
}

int SerialGetUri(void *state, char *buffer, int size, int *length) {
    const moze_io_serial *s = serial_of(state);
    if (!buffer || size < 1) return kErrNoBuffer;
    const bool set = s && s->device.uri_set;
    const int used = set ? static_cast<int>(std::strlen(s->device.uri)) : 0;
    if (used + 1 > size) {
        buffer[0] = '\0';
        if (length) *length = 0;
        return kErrNoBuffer;
    }
    if (set) {
        std::memcpy(buffer, s->device.uri, static_cast<std::size_t>(size < 255 ? used + 1 : 255));
    } else {
        buffer[0] = '\0';
    }
    if (length) *length = used;
    return 0;
}

int SerialOpen(void *state) {
    moze_io_serial *s = serial_of(state);
    if (!s || !s->device.uri_set) return kErrSetting;
    if (s->auto_write_timeout) {
        s->device.timeouts.write_constant = serial_write_constant(s->device.send_chunk, s->baud_rate);
    }
    int rc = DEV_OPEN(&s->device);
    if (rc != 0) return rc;
    rc = os::serial_claim(s->device.handle);
    if (rc == 0) rc = SetupSerial(s->device.handle, s->baud_rate, s->device.timeouts, s->device.send_chunk);
    // A line that could not be set up is closed again: left open it would
    // answer a retried open with "already open" for a port that never
    // opened.
    if (rc != 0) DEV_CLOSE(&s->device);
    return rc;
}

int SerialClose(void *state) { return DEV_CLOSE(state ? &serial_of(state)->device : nullptr); }

int SerialKill(void *state) { return DevKill(state ? &serial_of(state)->device : nullptr); }

int SerialFlush(void *state) { return DevFlush(state ? &serial_of(state)->device : nullptr); }

int SerialSetTimeout(void *state, moze_io_timeout timeouts) {
    moze_io_serial *s = serial_of(state);
    const int rc = DevSetTimeout(s ? &s->device : nullptr, timeouts);
    if (s) s->auto_write_timeout = 0;
    return rc;
}

int SerialGetTimeout(void *state, moze_io_timeout *timeouts) {
    return DevGetTimeout(state ? &serial_of(state)->device : nullptr, timeouts);
}

int SerialWrite(void *state, const unsigned char *buffer, int offset, int count, int *written) {
    return DevWrite(state ? &serial_of(state)->device : nullptr, buffer, offset, count, written);
}

int SerialRead(void *state, unsigned char *buffer, int offset, int count, int *read) {
    return DevRead(state ? &serial_of(state)->device : nullptr, buffer, offset, count, read);
}

int SerialReadExist(void *state, unsigned char *buffer, int offset, int length, int *read) {
    moze_io_serial *s = serial_of(state);
    const bool open = s && s->device.opened && s->device.handle != os::kNoFile;
    // The short timeouts hold for this call only; failures to change them
    // leave the port's own, which still bound the read.
    if (open) apply_timeouts(s->device.handle, kExistInterval, kExistMultiplier, kExistConstant, nullptr);
    const int rc = DevReadExist(s ? &s->device : nullptr, buffer, offset, length, read);
    if (open) apply_own_timeouts(s->device.handle, s->device.timeouts);
    return rc;
}

int SerialControl(void *, int, int, const unsigned char *, int, unsigned char *, int, int *) {
    return kErrNotImplemented;
}

int SerialCreator(moze_io_backend **out) {
    if (!out) return kErrNoBuffer;
    moze_io_backend *backend = new (std::nothrow) moze_io_backend{};
    if (!backend) return kErrNoBuffer;
    moze_io_serial *s = new (std::nothrow) moze_io_serial{};
    if (!s) {
        delete backend;
        return kErrNoBuffer;
    }
    DevInit(&s->device, kDeviceSerial);
    s->device.overlapped = false;
    s->baud_rate = 0;
    s->auto_write_timeout = 1;
    backend->state = s;
    backend->set_uri = SerialSetUri;
    backend->get_uri = SerialGetUri;
    backend->open = SerialOpen;
    backend->close = SerialClose;
    backend->kill = SerialKill;
    backend->flush = SerialFlush;
    backend->set_timeout = SerialSetTimeout;
    backend->get_timeout = SerialGetTimeout;
    backend->write = SerialWrite;
    backend->read = SerialRead;
    backend->readexist = SerialReadExist;
    backend->control = SerialControl;
    *out = backend;
    return 0;
}

int SerialDestory(moze_io_backend *backend) {
    if (!backend) return 0;
    delete serial_of(backend->state);
    delete backend;
    return 0;
}

}  // namespace moze
