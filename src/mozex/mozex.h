// What the mozelabel tool and the tests use of the library beyond its public
// headers: setting strings and their conversion to URIs (naming the field
// that is wrong), the network address checks, the model table, the printer
// queues, the USB device listing, the platform layer's TCP sockets and
// system messages (which the virtual printer serves and explains with), and
// its UTF-8 reader (for the columns of the tool's tables). The tool links
// this library (mozex) beside the shared library; nothing else of src/ is
// meant for it.
#pragma once

#include "api/models.h"
#include "api/spooler_queue.h"
#include "io/setting_string.h"
#include "io/net_address.h"
#include "io/usb_devices.h"
#include "io/usb_select.h"
#include "os/os_base.h"
#include "os/os_socket.h"
#include "os/utf8.h"
