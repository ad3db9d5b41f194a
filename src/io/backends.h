// The creators and destroy functions of the backends, one pair per port
// type, as the port object calls them.
#pragma once

struct moze_io_backend;

namespace moze {

struct DeviceMethod;

// Device path (type 1).
int lpt_create(moze_io_backend **out);
int lpt_destroy(moze_io_backend *backend);

// File (type 4).
int file_port_create(moze_io_backend **out);
int file_port_destroy(moze_io_backend *backend);

// Serial (type 0).
int SerialCreator(moze_io_backend **out);
int SerialDestroy(moze_io_backend *backend);

// Network (type 3).
int net_backend_create(moze_io_backend **out);
int net_backend_destroy(moze_io_backend *backend);

// USB (type 2), and how it moves bytes over a device file.
int usb_create(moze_io_backend **out);
int usb_destroy(moze_io_backend *backend);
extern const DeviceMethod kUsbMethod;

}  // namespace moze
