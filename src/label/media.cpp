// Media setup and print-control commands: one fixed-size line each (four
// for SETUP), sent at once.
#include <cstdint>

#include "label/buffer.h"
#include "mozelabel/label.h"
#include "mozelabel/moze_constants.h"

namespace moze {
namespace {

// Any nonzero value, negative ones too, counts as on.
const char *on_off(int on) { return on != 0 ? "ON" : "OFF"; }

// Range checks compare unsigned, so a negative value is out of range.
bool at_most(int value, std::uint32_t limit) { return static_cast<std::uint32_t>(value) <= limit; }

// Each value is checked just before its own line is built, so a refused speed or density returns
// with the earlier lines already appended. The first failure ends the build, and KVAD_Setup hands
// its code to finish_command.
int build_setup(LabelContext *context, int width, int height, int speed, int density, int sensor, int distance,
                int extra) {
    int rc = append_line(context, "SIZE %d%s,%d%s\r\n", width, "mm", height, "mm");
    if (rc != 0) return rc;
    // Accepts 1 to 7. A speed of 0 becomes -1, which compares as 4294967295 and is refused.
    if (!at_most(speed - 1, 6)) return MOZE_ERR_PARAMETER;
    rc = append_line(context, "SPEED %d\r\n", speed);
    if (rc != 0) return rc;
    if (!at_most(density, 15)) return MOZE_ERR_PARAMETER;
    rc = append_line(context, "DENSITY %d\r\n", density);
    if (rc != 0) return rc;
    // Both forms take the same two distances: sensor 1, distance 3 and extra 0 give "GAP 3mm,0mm",
    // while sensor 0 gives "BLINE 3mm,0mm".
    return append_line(context, sensor != 0 ? "GAP %d%s,%d%s\r\n" : "BLINE %d%s,%d%s\r\n", distance, "mm", extra, "mm");
}

}  // namespace
}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_Setup(Printer *handle, int width, int height, int speed, int density, int sensor, int distance,
                         int extra) {
    const PrinterCall call(handle);
    int rc = begin_fixed_command(handle, kSetupThreshold);
    // The context is reached through the handle only once begin_fixed_command has returned 0.
    if (rc == 0) rc = build_setup(handle->context, width, height, speed, density, sensor, distance, extra);
    return finish_command(handle, rc);
}

MOZE_API(int) KVAD_ClearBuffer(Printer *handle) { return fixed_line(handle, "CLS\r\n"); }

// Both counts go into the line as given, with no range check here.
MOZE_API(int) KVAD_Print(Printer *handle, int sets, int copies) {
    return fixed_line(handle, "PRINT %d,%d\r\n", sets, copies);
}

MOZE_API(int) KVAD_FormFeed(Printer *handle) { return fixed_line(handle, "FORMFEED\r\n"); }

MOZE_API(int) KVAD_Feed(Printer *handle, int length) {
    const PrinterCall call(handle);
    int rc = begin_fixed_command(handle, kFixedLineThreshold);
    // Written out instead of using fixed_line because the length has a range: 0 to 65535 pass,
    // while 65536 and -1 are refused. An error from begin_fixed_command takes precedence over a
    // bad length.
    if (rc == 0 && !at_most(length, 65535)) rc = MOZE_ERR_PARAMETER;
    if (rc == 0) rc = append_line(handle->context, "FEED %d\r\n", length);
    return finish_command(handle, rc);
}

MOZE_API(int) KVAD_Home(Printer *handle) { return fixed_line(handle, "HOME\r\n"); }

MOZE_API(int) KVAD_Offset(Printer *handle, int distance) {
    return fixed_line(handle, "OFFSET %d%s\r\n", distance, "mm");
}

MOZE_API(int) KVAD_Direction(Printer *handle, int direction) {
    // Every nonzero direction is sent as 1, so the line carries just 0 or 1.
    return fixed_line(handle, "DIRECTION %d\r\n", direction != 0 ? 1 : 0);
}

MOZE_API(int) KVAD_SetTear(Printer *handle, int on) { return fixed_line(handle, "SET TEAR %s\r\n", on_off(on)); }

MOZE_API(int) KVAD_SetRibbon(Printer *handle, int on) { return fixed_line(handle, "SET RIBBON %s\r\n", on_off(on)); }

MOZE_API(int) KVAD_SetCodePage(Printer *handle, int code_page) {
    return fixed_line(handle, "CODEPAGE %d\r\n", code_page);
}

MOZE_API(int) KVAD_Learn(Printer *handle) { return fixed_line(handle, "ZZZLEARN\r\n"); }

MOZE_API(int) KVAD_SelfTest(Printer *handle) { return fixed_line(handle, "SELFTEST\r\n"); }
