// Barcodes, QR codes and PDF417 symbols drawn through libzint. Each drawing
// keeps a record of exactly what libzint was given, so that the log and the
// tests can see it.
#pragma once

#include <string>

#include "vprinter/canvas.h"
#include "vprinter/fonts.h"

namespace moze_vp {

struct SymbolRecord {
    std::string command;  // "BARCODE", "QRCODE" or "PDF417"
    std::string type;     // the BARCODE type name as it arrived
    int symbology = 0;    // libzint's BARCODE_* number
    int option_1 = -1, option_2 = 0, option_3 = 0;
    int input_mode = 0;
    int output_options = 0;
    bool show_hrt = false;
    float height = 0;        // libzint height, in modules
    float scale = 0;         // libzint scale (half the dots per module)
    int module = 0;          // dots per module
    int wide = 0;            // BARCODE: the wide element width that was asked for
    int bar_height = 0;      // BARCODE: dots
    bool two_width = false;  // BARCODE: bars drawn here at the narrow and wide widths
    int row_height = 0;      // PDF417: dots per row
    std::string data;        // the bytes handed to ZBarcode_Encode
    Placement where;         // anchor and rotation
    Rect area;               // PDF417: the symbol area the sender gave (canvas dots)
    Rect box;                // canvas dots the drawn symbol covers
    std::string note;        // what was adjusted, for the log
    bool marked = false;     // not drawn: a crossed box stands in its place, `note` says why
};

// Fills the libzint fields of a BARCODE record from its type name and fields.
bool barcode_setup(SymbolRecord &rec, const std::string &type, int64_t height, int64_t readable, int64_t narrow,
                   int64_t wide, const std::string &content, std::string &why);

// Fills the libzint fields of a QRCODE record.
bool qrcode_setup(SymbolRecord &rec, const std::string &level, int64_t cell, const std::string &mode,
                  const std::string &model, const std::string &mask, const std::string &content, std::string &why);

// Encodes the record's data and draws it. PDF417 records without a module
// width are fitted into their area first. Codes of two element widths are
// drawn here from libzint's modules, so that narrow and wide are the
// sender's; their human-readable line uses `fonts`.
bool draw_symbol(Canvas &canvas, SymbolRecord &rec, Fonts &fonts, int dpi, std::string &why);

}  // namespace moze_vp
