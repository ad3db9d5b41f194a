// BARCODE, QRCODE and PDF417: machine-readable codes.
#include <cstring>

#include "label/buffer.h"
#include "mozelabel/label.h"
#include "mozelabel/moze_constants.h"

namespace moze {
namespace {

// Barcode type names by index; each fits a field of 10 bytes.
constexpr char kBarcodeTypes[][10] = {
    "128",     "128M",    "EAN128", "25",     "25C",    "39",   "39C",     "39S",   "93",     "EAN13",
    "EAN13+2", "EAN13+5", "EAN8",   "EAN8+2", "EAN8+5", "CODA", "POST",    "UPCA",  "UPCA+2", "UPCA+5",
    "UPCE",    "UPCE+2",  "UPCE+5", "CPOST",  "MSI",    "MSIC", "PLESSEY", "ITF14", "EAN14",  "11",
};
constexpr unsigned kBarcodeTypeCount = sizeof kBarcodeTypes / sizeof kBarcodeTypes[0];
// The caller's type indexes the table directly, so the names must also stand in the header's
// order; this assertion catches only a wrong count.
static_assert(kBarcodeTypeCount == MOZE_BARCODE_11 + 1, "one name per barcode type of the public header");

// QR content of this many bytes or more is refused.
constexpr std::size_t kQrContentLimit = 1020;

// An unknown level prints as L instead of failing the command.
char qr_level_letter(int level) {
    switch (level) {
        case MOZE_QR_LEVEL_M: return 'M';
        case MOZE_QR_LEVEL_Q: return 'Q';
        case MOZE_QR_LEVEL_H: return 'H';
        default: return 'L';
    }
}

}  // namespace
}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_BarCode(Printer *handle, int x, int y, int type, int height, int readable, int rotation, int narrow,
                           int wide, const char *content) {
    const PrinterCall call(handle);
    int rc = begin_content_command(handle, content);
    // The cast turns a negative type into a huge number, so one comparison covers both ends. It
    // must come before the table is indexed below.
    if (rc == 0 && static_cast<unsigned>(type) >= kBarcodeTypeCount) rc = MOZE_ERR_PARAMETER;
    if (rc == 0) {
        // Type 0 at 10,20 with height 80, readable 5, rotation 0, bars 2 and 4 and content A1
        // gives: BARCODE 10,20,"128",80,1,0,2,4,"A1".
        rc = append_line(handle->context, "BARCODE %d,%d,\"%s\",%d,%d,%d,%d,%d,\"%s\"\r\n", x, y, kBarcodeTypes[type],
                         height, readable != 0 ? 1 : 0, rotation_degrees(rotation), narrow, wide, content);
    }
    // A non-zero rc is returned without touching handle, so a handle refused by the first step is
    // not used here.
    return finish_command(handle, rc);
}

MOZE_API(int) KVAD_QrCode(Printer *handle, int x, int y, int ecc_level, int cell_width, int mode, int rotation,
                          int model, int mask, const char *content) {
    const PrinterCall call(handle);
    int rc = begin_content_command(handle, content);
    // The length is taken only after begin_content_command gave 0, which means content is not
    // null. The longest accepted content is 1019 bytes.
    if (rc == 0 && std::strlen(content) >= kQrContentLimit) rc = MOZE_ERR_NO_BUFFER;
    // Accepts 1 to 10: 1 becomes 0 and 10 becomes 9, while 0 becomes -1, wraps to the largest
    // unsigned value and is refused.
    if (rc == 0 && static_cast<unsigned>(cell_width - 1) > 9u) rc = MOZE_ERR_PARAMETER;
    if (rc == 0) {
        // An out-of-range mask, negative ones included, is replaced by MOZE_QR_MASK_7 and not
        // reported. The cell width above is treated more strictly.
        const int mask_number = static_cast<unsigned>(mask) <= MOZE_QR_MASK_8 ? mask : MOZE_QR_MASK_7;
        // The content is the last field and stands without quotes, unlike in the other two
        // commands. Any non-zero mode prints M and any non-zero model prints M2.
        rc = append_line(handle->context, "QRCODE %d,%d,%c,%d,%c,%d,%s,S%d,%s\r\n", x, y, qr_level_letter(ecc_level),
                         cell_width, mode != 0 ? 'M' : 'A', rotation_degrees(rotation), model != 0 ? "M2" : "M1",
                         mask_number, content);
    }
    return finish_command(handle, rc);
}

MOZE_API(int) KVAD_PDF417(Printer *handle, int x, int y, int width, int height, int rotation, const char *options,
                          const char *content) {
    const PrinterCall call(handle);
    int rc = begin_content_command(handle, content);
    // The options go into the line as they are, so they obey the same rule.
    if (rc == 0 && options != nullptr) rc = check_line_text(options);
    if (rc == 0) {
        // The option field is the options and one comma, or nothing.
        const bool has_options = options != nullptr && options[0] != '\0';
        // With options E3 the line ends in 0,E3,"A1" at rotation 0; with null or empty options it
        // ends in 0,"A1", so no empty field is left between commas.
        rc = append_line(handle->context, "PDF417 %d,%d,%d,%d,%d,%s%s\"%s\"\r\n", x, y, width, height,
                         rotation_degrees(rotation), has_options ? options : "", has_options ? "," : "", content);
    }
    return finish_command(handle, rc);
}
