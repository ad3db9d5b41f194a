// What each port backend keeps, in one place: the device-file record that
// the serial, device-path, USB and file backends put at the head of their
// own, each backend's own record, and the values they start with. The
// operations on them live with their backends (device.h, serial.h, lpt.cpp,
// usb.cpp, net.h).
#pragma once

#include <cstdint>

#include "io/transfer.h"
#include "mozelabel/moze_io_port.h"
#include "os/os_base.h"
#include "os/os_file.h"
#include "os/os_serial.h"
#include "os/os_socket.h"

namespace moze {
struct DeviceMethod;
namespace os {
struct UsbLink;
}  // namespace os
}  // namespace moze

constexpr int kDevicePathSize = 256;

// The device-file layer's record (device.h), at the head of the records of
// the backends built on it. DevInit gives every field its default.
struct moze_io_device {
    bool uri_set;                       // the backend's set_uri has succeeded
    char uri[MOZE_URI_SIZE];            // canonical port URI, NUL-terminated
    bool opened;                        // DEV_OPEN succeeded, DEV_CLOSE not run since
    bool killed;                        // read and written only under io_lock; stop is raised with it
    moze_io_timeout timeouts;           // defaults 10, 5, 2000, 10, 2000, 2000
    int send_chunk;                     // largest chunk of a write, 4096
    char device_path[kDevicePathSize];  // what DEV_OPEN opens; the backend fills it
    moze::os::FileHandle handle;        // os::kNoFile while closed
    const moze::DeviceMethod *method;   // how the device moves bytes; never null
    bool create;                        // DEV_OPEN creates or truncates the file
    // The cancelable request in flight, so that a kill from another thread
    // can cancel it at once. Guarded by io_lock.
    moze::os::FileRequest *active_request;
    // The thread in a synchronous request (where the system needs one to
    // cancel it), for the same reason. Guarded by io_lock.
    moze::os::ThreadRef active_thread;
    // Raised with killed; every wait of a transfer ends when it is, and a
    // transfer reads it (without the lock) to know it was killed.
    moze::os::StopFlag stop;
    // The way of moving bytes that the backend puts in place of the
    // file's while the device is open through it (a USB interface reached
    // through a USB library), or null.
    const moze::TransferStep *own_step;
    // A serial line's timeouts where the system keeps none (POSIX), for as
    // long as the line is open.
    moze::os::SerialKeep serial_keep;
};

// The serial backend (serial.h): the device-file record first.
struct moze_io_serial {
    moze_io_device device;
    std::int32_t baud_rate;           // one of the accepted rates, 0 until set_uri
    std::int32_t auto_write_timeout;  // while non-zero, open derives the write constant
};

namespace moze {

// The device-path backend (lpt.cpp).
struct LptState {
    moze_io_device device;
    unsigned char reading_allowed;  // reads reach the device; control ids 1 and 2
};

// The USB backend (usb.cpp).
struct UsbState {
    moze_io_device device;
    bool special;     // the last open chose the special device
    bool any_device;  // neither "location" nor "portnum" given
    char location[MOZE_URI_SIZE];
    char portnum[MOZE_URI_SIZE];  // kept; it selects nothing
    unsigned char read_enabled;   // gate for reads from the special device
    os::UsbLink *link;            // while open through the USB library
    TransferStep link_step;       // the device's own step while link is set
};

constexpr int kNetSendChunk = 4096;
// The timeouts a network port starts with: as a device's, but no time per
// byte.
constexpr moze_io_timeout kNetTimeouts = {10, 0, 2000, 0, 2000, 2000};

// The network backend (net.h): not a device file.
struct moze_io_net {
    bool uri_set = false;
    char uri[MOZE_URI_SIZE] = {};
    bool opened = false;
    bool killed = false;  // under the shared lock
    bool busy = false;    // a write or read runs; under the shared lock
    os::StopFlag stop;    // raised with killed; the transfers' waits end on it
    moze_io_timeout timeouts = kNetTimeouts;
    bool net_started = false;                       // this port holds one start of the socket layer
    os::Socket socket = os::kNoSocket;              // written under the shared lock
    std::uint32_t remote_address = os::kNoAddress;  // network byte order
    char *address = nullptr;                        // the "ip" option, owned
    int port = 0;                                   // 1 to 65535 once a URI is set
    int send_chunk = kNetSendChunk;
    // When the current connection last moved bytes (set_socket clears it):
    // a write within kProbeAfterQuietMs (net.h) of that skips the probe.
    bool used_recently = false;
    std::uint32_t last_use = 0;
};

}  // namespace moze
