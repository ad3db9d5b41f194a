// The USB printers the backend knows by hardware ID.
#pragma once

namespace moze {

// Ordered, upper case, ended by a null entry: seven "VID_vvvv&PID_pppp"
// entries naming one product each and one "VID_vvvv&PID_" entry standing
// for every product of a vendor.
extern const char *const kUsbPrinterIds[];

// One further "VID_vvvv&PID_pppp": the special device, whose reads can be
// gated (control ids 6 and 7).
extern const char kUsbSpecialId[];

}  // namespace moze
