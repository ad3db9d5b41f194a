// The platform layer: small primitives in the library's own terms, one
// implementation per OS (posix/, win32/). Every primitive that can fail
// returns 0 or the platform's own positive error code; nothing here knows
// about printers or URIs, and no OS type crosses this interface.
#pragma once

#include "os/os_base.h"
#include "os/os_usb.h"
#include "os/os_file.h"
#include "os/os_lock.h"
#include "os/os_spooler.h"
#include "os/os_socket.h"
#include "os/os_serial.h"
#include "os/os_image.h"
#include "os/os_text.h"
