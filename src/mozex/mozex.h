// What the mozelabel tool and the tests use of the library beyond its public
// headers: setting strings and their conversion to URIs (naming the field
// that is wrong), the network address checks, the model table, the printer
// queues and the USB device listing. The tool links this library (mozex)
// beside the shared library; nothing else of src/ is meant for it.
#pragma once

#include "api/models.h"
#include "api/spooler.h"
#include "io/moze_io_uri_internal.h"
#include "io/net_address.h"
#include "io/usb_devices.h"
#include "io/usb_select.h"
