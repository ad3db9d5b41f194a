/*
 * Turns barcode and QR fields from the label language into libzint settings, then encodes and
 * paints the symbol onto the canvas. The two setup functions check their input and fill a
 * SymbolRecord, which carries everything from there on; a PDF417 record has no setup here and must
 * arrive filled. The drawing step needs the record's placement set, builds a libzint symbol from
 * the record and paints it by one of two routes: run by run at the sender's two widths, or dot by
 * dot from libzint's bitmap. It leaves the covered canvas area in the record. Failures return
 * false with the reason in `why`.
 */
#include "vprinter/symbols.h"

#include <zint.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace moze_vp {
namespace {

// One row per type name; the row picks the libzint code and how strictly the content length is
// checked. The two main lengths are without and with the check digit, such as 12 and 13 for EAN13.
struct LinearType {
    const char *name;
    int symbology;
    int option_2;
    int addon;           // digits of an EAN/UPC add-on at the end of the content
    int main_digits[2];  // allowed lengths of the main part (0: libzint decides)
    int input_mode;
};

// Every type name the library can send.
// clang-format off
const LinearType kLinearTypes[] = {
    {"128", BARCODE_CODE128, 0, 0, {0, 0}, DATA_MODE},
    {"128M", BARCODE_CODE128, 0, 0, {0, 0}, DATA_MODE},
    {"EAN128", BARCODE_GS1_128, 0, 0, {0, 0}, GS1_MODE},
    {"25", BARCODE_C25INTER, 0, 0, {0, 0}, DATA_MODE},
    {"25C", BARCODE_C25INTER, 1, 0, {0, 0}, DATA_MODE},
    {"39", BARCODE_EXCODE39, 0, 0, {0, 0}, DATA_MODE},
    {"39C", BARCODE_EXCODE39, 1, 0, {0, 0}, DATA_MODE},
    {"39S", BARCODE_CODE39, 0, 0, {0, 0}, DATA_MODE},
    {"93", BARCODE_CODE93, 0, 0, {0, 0}, DATA_MODE},
    {"EAN13", BARCODE_EANX, 0, 0, {12, 13}, DATA_MODE},
    {"EAN13+2", BARCODE_EANX, 0, 2, {12, 13}, DATA_MODE},
    {"EAN13+5", BARCODE_EANX, 0, 5, {12, 13}, DATA_MODE},
    {"EAN8", BARCODE_EANX, 0, 0, {7, 8}, DATA_MODE},
    {"EAN8+2", BARCODE_EANX, 0, 2, {7, 8}, DATA_MODE},
    {"EAN8+5", BARCODE_EANX, 0, 5, {7, 8}, DATA_MODE},
    {"CODA", BARCODE_CODABAR, 0, 0, {0, 0}, DATA_MODE},
    {"POST", BARCODE_POSTNET, 0, 0, {0, 0}, DATA_MODE},
    {"UPCA", BARCODE_UPCA, 0, 0, {11, 12}, DATA_MODE},
    {"UPCA+2", BARCODE_UPCA, 0, 2, {11, 12}, DATA_MODE},
    {"UPCA+5", BARCODE_UPCA, 0, 5, {11, 12}, DATA_MODE},
    {"UPCE", BARCODE_UPCE, 0, 0, {0, 0}, DATA_MODE},
    {"UPCE+2", BARCODE_UPCE, 0, 2, {0, 0}, DATA_MODE},
    {"UPCE+5", BARCODE_UPCE, 0, 5, {0, 0}, DATA_MODE},
    {"CPOST", BARCODE_C25LOGIC, 0, 0, {0, 0}, DATA_MODE},
    {"MSI", BARCODE_MSI_PLESSEY, 0, 0, {0, 0}, DATA_MODE},
    {"MSIC", BARCODE_MSI_PLESSEY, 1, 0, {0, 0}, DATA_MODE},
    {"PLESSEY", BARCODE_PLESSEY, 0, 0, {0, 0}, DATA_MODE},
    {"ITF14", BARCODE_ITF14, 0, 0, {0, 0}, DATA_MODE},
    {"EAN14", BARCODE_EAN14, 0, 0, {0, 0}, DATA_MODE},
    {"11", BARCODE_CODE11, 0, 0, {0, 0}, DATA_MODE},
};
// clang-format on

constexpr int64_t kMaxModule = 20;        // dots per narrow element or QR cell
constexpr int64_t kMaxBarHeight = 10000;  // dots
constexpr int64_t kMaxSide = 20000;       // dots of a drawn symbol
// 16 << 20 is 16777216 dots, for example 4096 by 4096. The bitmap takes three bytes per dot, so
// this allows about 50 million bytes.
constexpr int64_t kMaxBitmap = 16 << 20;  // dots of libzint's bitmap

// Codes built of narrow and wide elements only.
bool is_two_width(int symbology) {
    // A code listed here is drawn by draw_two_width and must come with a valid wide width. ITF-14
    // is left out, so its bars and bearer box come from libzint's bitmap and the sender's wide
    // width has no effect on it.
    switch (symbology) {
        case BARCODE_CODE39:
        case BARCODE_EXCODE39:
        case BARCODE_C25INTER:
        case BARCODE_CODABAR:
        case BARCODE_CODE11:
        case BARCODE_C25LOGIC:
        case BARCODE_MSI_PLESSEY:
        case BARCODE_PLESSEY: return true;
        default: return false;
    }
}

// Modules are packed eight to a byte, lowest bit first: column 10 is bit 2 of byte 1. Nothing is
// checked here, so the caller keeps row and col inside the symbol's rows and width.
bool module_set(const zint_symbol *s, int row, int col) { return (s->encoded_data[row][col >> 3] >> (col & 7)) & 1; }

bool is_ean_upc(int symbology) {
    return symbology == BARCODE_EANX || symbology == BARCODE_UPCA || symbology == BARCODE_UPCE;
}

// A zint_symbol comes from the C library and has to go back through ZBarcode_Delete, which also
// frees its bitmap; plain delete would be wrong.
struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Builds a fresh symbol from the record alone, so whatever should affect the drawing must be in
// the record before this call. The result is null when libzint can't allocate, and callers test
// for that.
Symbol make_symbol(const SymbolRecord &rec) {
    Symbol s(ZBarcode_Create());
    if (!s) return s;
    s->symbology = rec.symbology;
    s->option_1 = rec.option_1;
    s->option_2 = rec.option_2;
    s->option_3 = rec.option_3;
    s->input_mode = rec.input_mode;
    s->output_options = rec.output_options;
    s->show_hrt = rec.show_hrt ? 1 : 0;
    s->height = rec.height;
    s->scale = rec.scale > 0 ? rec.scale : 1.0f;
    s->whitespace_width = 0;
    // ITF-14 keeps the border setting that ZBarcode_Create gave it, for its bearer box; the other
    // codes get none.
    s->border_width = rec.symbology == BARCODE_ITF14 ? s->border_width : 0;
    return s;
}

bool encode(zint_symbol *s, const SymbolRecord &rec, std::string &why) {
    // The length is passed explicitly, so content may hold zero bytes. Results below ZINT_ERROR
    // are warnings: the symbol is still usable and the warning text is not passed on.
    const int r =
        ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(rec.data.data()), static_cast<int>(rec.data.size()));
    if (r >= ZINT_ERROR) {
        why = std::string("libzint: ") + s->errtxt;
        return false;
    }
    return true;
}

}  // namespace

// Some checks run after fields have been written, so a record is only fit for drawing when this
// returns true.
bool barcode_setup(SymbolRecord &rec, const std::string &type, int64_t height, int64_t readable, int64_t narrow,
                   int64_t wide, const std::string &content, std::string &why) {
    const LinearType *t = nullptr;
    for (const LinearType &c : kLinearTypes)
        if (type == c.name) t = &c;
    if (!t) {
        why = "unknown barcode type \"" + type + "\"";
        return false;
    }
    // The wide width counts only for codes that have wide elements; the
    // others ignore it, as a printer does (Code 128 may come with 0).
    const bool two_width = is_two_width(t->symbology);
    if (narrow < 1 || narrow > kMaxModule) {
        why = "narrow width is 1 to 20 dots";
        return false;
    }
    // The upper limit is five times the largest narrow width, 5 * 20 = 100 dots.
    if (two_width && (wide < 1 || wide > 5 * kMaxModule)) {
        why = "wide width is 1 to 100 dots";
        return false;
    }
    if (height < 1 || height > kMaxBarHeight) {
        why = "bar height is 1 to 10000 dots";
        return false;
    }
    if (content.empty()) {
        why = "empty content";
        return false;
    }
    rec.command = "BARCODE";
    rec.type = type;
    rec.symbology = t->symbology;
    rec.option_2 = t->option_2;
    rec.input_mode = t->input_mode;
    rec.show_hrt = readable != 0;
    rec.module = static_cast<int>(narrow);
    rec.wide = static_cast<int>(wide);
    // At scale 1 libzint paints two dots per module, so a narrow width of 3 needs scale 1.5.
    rec.scale = static_cast<float>(narrow) / 2.0f;
    // libzint counts height in modules: 80 dots at a narrow width of 2 become 40.
    rec.height = static_cast<float>(height) / static_cast<float>(narrow);
    // EAN/UPC keep the room their outer digits stand in, ITF-14 the gap
    // inside its bearer box; other codes start at their anchor.
    rec.output_options = is_ean_upc(t->symbology) || t->symbology == BARCODE_ITF14 ? 0 : BARCODE_NO_QUIET_ZONES;
    rec.data = content;
    // libzint expects GS1 application identifiers in square brackets unless this flag is set;
    // content written like (01) needs it.
    if (t->symbology == BARCODE_GS1_128 && content.find('(') != std::string::npos) rec.input_mode |= GS1PARENS_MODE;
    if (t->addon || t->main_digits[0]) {
        // The add-on is taken from the end by length: 15 characters for EAN13+2 leave a main part
        // of 13. The min keeps the unsigned subtraction from wrapping when the content is shorter
        // than the add-on. Only lengths are compared here; whether the characters are digits is
        // for libzint to judge.
        const size_t main = content.size() - std::min<size_t>(content.size(), size_t(t->addon));
        if (t->main_digits[0] && main != size_t(t->main_digits[0]) && main != size_t(t->main_digits[1])) {
            why = type + " takes " + std::to_string(t->main_digits[0]) + " or " + std::to_string(t->main_digits[1]) +
                  " digits" + (t->addon ? " and " + std::to_string(t->addon) + " add-on digits" : "");
            return false;
        }
        // libzint wants a plus sign between the parts: 590123412345712 as EAN13+2 becomes
        // 5901234123457+12.
        if (t->addon) rec.data = content.substr(0, main) + "+" + content.substr(main);
    }
    // Codabar needs a start and a stop letter from A to D. Only the first character decides: 12345
    // becomes A12345A, while content that begins with such a letter, in either case, passes
    // unchanged. Reading content[0] relies on the empty check above.
    if (t->symbology == BARCODE_CODABAR) {
        const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(content[0])));
        if (first < 'A' || first > 'D') {
            rec.data = "A" + content + "A";
            rec.note = "codabar start and stop A added";
        }
    }
    rec.bar_height = static_cast<int>(height);
    rec.two_width = two_width;
    // Tested for two-width codes only, because for the others the wide width may be 0. It also
    // lets draw_two_width use the wide width as the upper bound of an element.
    if (rec.two_width && wide < narrow) {
        why = "wide width below the narrow width";
        return false;
    }
    return true;
}

bool qrcode_setup(SymbolRecord &rec, const std::string &level, int64_t cell, const std::string &mode,
                  const std::string &model, const std::string &mask, const std::string &content, std::string &why) {
    static const char kLevels[] = "LMQH";
    // strchr also matches the terminating zero of kLevels, so a level made of one zero byte would
    // be found; the test below turns it away.
    const char *found = level.size() == 1 ? std::strchr(kLevels, level[0]) : nullptr;
    if (!found || level[0] == '\0') {
        why = "error correction level is L, M, Q or H";
        return false;
    }
    if (cell < 1 || cell > kMaxModule) {
        why = "cell width is 1 to 20 dots";
        return false;
    }
    if (mode != "A" && mode != "M") {
        why = "mode is A or M";
        return false;
    }
    if (model != "M1" && model != "M2") {
        why = "model is M1 or M2";
        return false;
    }
    if (mask.size() != 2 || mask[0] != 'S' || mask[1] < '0' || mask[1] > '8') {
        why = "mask is S0 to S8";
        return false;
    }
    std::string data = content;
    // Strips one pair of surrounding quotes. The size test keeps a single quote character from
    // counting as both ends.
    if (data.size() >= 2 && data.front() == '"' && data.back() == '"') data = data.substr(1, data.size() - 2);
    // Removes only the leading mode prefix, as libzint picks its own encoding modes. B is followed
    // by a four-character count, so B0005hello becomes hello; N, A and K lose one character.
    if (mode == "M" && !data.empty()) {
        // Manual mode starts with the mode letter, and for bytes a count.
        if (data[0] == 'B' && data.size() >= 5) data = data.substr(5);
        else if (data[0] == 'N' || data[0] == 'A' || data[0] == 'K') data = data.substr(1);
    }
    // Checked after the stripping, since a pair of quotes or a lone N in manual mode leaves
    // nothing to encode.
    if (data.empty()) {
        why = "empty content";
        return false;
    }
    rec.command = "QRCODE";
    rec.symbology = BARCODE_QRCODE;
    // The position in LMQH gives libzint's level from 1 to 4: L is 1, Q is 3.
    rec.option_1 = static_cast<int>(found - kLevels) + 1;
    rec.option_2 = 0;
    // The pattern goes into the second byte of option_3, plus one because zero there means
    // automatic: S2 gives 3 << 8 = 768.
    const int m = mask[1] - '0';
    // S8 lets the encoder choose; S0 to S7 pick the pattern.
    rec.option_3 = m <= 7 ? (m + 1) << 8 : 0;
    rec.input_mode = DATA_MODE;
    rec.module = static_cast<int>(cell);
    rec.scale = static_cast<float>(cell) / 2.0f;
    rec.data = data;
    if (model == "M1") rec.note = "model 1 drawn as model 2";
    return true;
}

namespace {

// Bars from libzint's single row of modules: a run of one module is a
// narrow element, a longer run a wide one.
bool draw_two_width(Canvas &canvas, SymbolRecord &rec, const zint_symbol *s, Fonts &fonts, int dpi, std::string &why) {
    // A run is at least one module and no element is wider than the wide width, so width times
    // wide bounds the drawn length. The product is taken in 64 bits to avoid overflow.
    if (s->rows != 1 || int64_t(s->width) * rec.wide > kMaxSide) {
        why = "symbol too large to draw";
        return false;
    }
    int64_t u = 0;
    // Walks alternating bars and spaces, with u as the dot position. With narrow 2 and wide 5,
    // modules 1101 give a 5-dot bar, a 2-dot space and a 2-dot bar, 9 dots in all. How many
    // modules libzint gave a wide element doesn't matter.
    for (int col = 0; col < s->width;) {
        const bool bar = module_set(s, 0, col);
        int run = 1;
        while (col + run < s->width && module_set(s, 0, col + run) == bar) ++run;
        const int64_t w = run == 1 ? rec.module : rec.wide;
        // Positions are in the symbol's unrotated frame; the placement turns and moves them.
        // Spaces paint nothing, but u still advances past them.
        if (bar) canvas.fill(rec.where, Rect{u, 0, u + w, rec.bar_height});
        u += w;
        col += run;
    }
    Rect local{0, 0, u, rec.bar_height};
    const std::string text = reinterpret_cast<const char *>(s->text);
    if (rec.show_hrt && !text.empty()) {
        TextStyle style;
        // The text grows with the bars: a narrow width of 5 gives a magnification of 2, and it
        // never falls below 1.
        const int64_t mul = std::max(1, rec.module / 2);
        std::string unused;
        // If the font can't be had, the line of text is left out and the barcode still counts as
        // drawn.
        if (fonts.style("1", mul, mul, dpi, style, unused)) {
            const std::vector<uint32_t> cps = decode_text(text, "UTF-8");
            const int64_t tw = fonts.width(style, cps, 0, cps.size());
            // Centres the text two modules below the bars. Text wider than the bars starts left of
            // the anchor: 140 dots under 100 give tu = -20, and the box is widened to run from -20
            // to 120.
            const int64_t tu = (u - tw) / 2, tv = rec.bar_height + 2 * rec.module;
            fonts.draw(canvas, rec.where, style, cps, 0, cps.size(), tu, tv);
            local = Rect{std::min<int64_t>(0, tu), 0, std::max(u, tu + tw), tv + fonts.line_height(style)};
        }
    }
    rec.box = rec.where.map(local);
    return true;
}

}  // namespace

bool draw_symbol(Canvas &canvas, SymbolRecord &rec, Fonts &fonts, int dpi, std::string &why) {
    // This first encoding only tells how many modules wide and how many rows high the symbol is;
    // nothing is painted from it.
    if (rec.command == "PDF417") {
        // Fit the module width and row height into the area when they were not given.
        Symbol probe = make_symbol(rec);
        if (!probe) {
            why = "out of memory";
            return false;
        }
        if (!encode(probe.get(), rec, why)) return false;
        // The area in the symbol's own frame: a quarter turn swaps its sides.
        const bool turned = rec.where.degrees == 90 || rec.where.degrees == 270;
        const int64_t w = turned ? rec.area.y1 - rec.area.y0 : rec.area.x1 - rec.area.x0;
        const int64_t h = turned ? rec.area.x1 - rec.area.x0 : rec.area.y1 - rec.area.y0;
        int64_t module = rec.module;
        if (module <= 0) {
            // Takes the largest module that fits both ways, with rows three modules high. An area
            // of 400 by 200 and a symbol of 120 modules by 20 rows give min(400 / 120, 200 / 60) =
            // 3, and then a row height of 200 / 20 = 10, within 9 to 12. The clamp keeps at least
            // one dot, even if the symbol then outgrows its area.
            module = std::min<int64_t>(w / std::max(probe->width, 1), h / (3 * std::max(probe->rows, 1)));
            module = std::clamp<int64_t>(module, 1, kMaxModule);
        }
        // Rows are at least three modules high and grow into the area's
        // height, up to four modules.
        int64_t row = rec.row_height > 0 ? rec.row_height
                                         : std::clamp<int64_t>(h / std::max(probe->rows, 1), 3 * module, 4 * module);
        rec.module = static_cast<int>(module);
        rec.row_height = static_cast<int>(row);
        rec.scale = static_cast<float>(module) / 2.0f;
        // With this flag libzint reads the height as that of one row instead of the whole symbol,
        // so it must be set together with the per-row value below.
        rec.input_mode |= HEIGHTPERROW_MODE;
        rec.height = static_cast<float>(row) / static_cast<float>(module);
        // Too large a symbol is only noted; it is still drawn unless it breaks the limits below.
        if (probe->width * module > w || probe->rows * row > h) rec.note = "symbol larger than its area";
    }
    // Must come after the fitting, since the symbol copies its scale and height from the record.
    Symbol s = make_symbol(rec);
    if (!s) {
        why = "out of memory";
        return false;
    }
    if (!encode(s.get(), rec, why)) return false;
    if (rec.two_width) return draw_two_width(canvas, rec, s.get(), fonts, dpi, why);
    // libzint's bitmap is allocated whole: bound it before asking for it.
    const int64_t est_w = int64_t(s->width) * rec.module;
    // QR cells are square, and PDF417 rows have their own height. Barcodes get 20 modules on top
    // of the bars as room for text: 80 dots at a module of 2 count as 120.
    const int64_t est_h = rec.command == "QRCODE"   ? int64_t(s->rows) * rec.module
                          : rec.command == "PDF417" ? int64_t(s->rows) * rec.row_height
                                                    : int64_t(rec.height * rec.module) + 20 * rec.module;
    if (est_w > kMaxSide || est_h > kMaxSide || est_w * est_h > kMaxBitmap) {
        why = "symbol too large to draw";
        return false;
    }
    // The 0 asks for an unrotated bitmap; rotation is left to the placement, as for the two-width
    // bars.
    if (ZBarcode_Buffer(s.get(), 0) >= ZINT_ERROR || !s->bitmap) {
        why = std::string("libzint: ") + s->errtxt;
        return false;
    }
    const int64_t bw = s->bitmap_width, bh = s->bitmap_height;
    // The check above was an estimate from modules; this one uses the bitmap's real size, which
    // may include quiet zones and text.
    if (bw * bh > kMaxBitmap) {
        why = "symbol too large to draw";
        return false;
    }
    for (int64_t v = 0; v < bh; ++v) {
        for (int64_t u = 0; u < bw; ++u) {
            // Each dot has three colour bytes, and the first is enough for black on white. Light
            // dots are skipped, so whatever is already on the canvas beneath them stays.
            if (s->bitmap[(v * bw + u) * 3] >= 128) continue;
            int64_t cx, cy;
            rec.where.map(u, v, cx, cy);
            canvas.set(cx, cy, true);
        }
    }
    // The box covers the whole bitmap, including its white margins and any text, not just the dark
    // dots.
    rec.box = rec.where.map(Rect{0, 0, bw, bh});
    return true;
}

}  // namespace moze_vp
