// The drawing commands: text, blocks, symbols, boxes and bitmaps onto the
// label image.
#include <algorithm>
#include <cctype>

#include <zint.h>

#include "vprinter/parse.h"
#include "vprinter/state.h"

namespace moze_vp {

// Draws the content as one unwrapped line with its top-left corner at x,y, turned by the rotation.
// On false nothing has been drawn and c.why holds the reason.
bool draw_text(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    int64_t x, y, xm, ym;
    int deg;
    std::string font, content;
    if (!split(c.args, 7, true, f) || !integer(f[0], x) || !integer(f[1], y) || !unquote(f[2], font) ||
        !rotation(f[3], deg) || !integer(f[4], xm) || !integer(f[5], ym) || !unquote(f[6], content)) {
        c.why = "TEXT takes x,y,\"font\",rotation,x-mul,y-mul,\"text\"";
        return false;
    }
    TextStyle style;
    // Besides resolving the font name, style checks the multipliers, 1 to 10 for the cell fonts
    // and 1 to 500 points for ROMAN.TTF, and fills c.why itself when it refuses.
    if (!p.fonts.style(font, xm, ym, p.options.dpi, style, c.why)) return false;
    const std::vector<uint32_t> cps = p.decode(content);
    p.fonts.draw(p.canvas, Placement{x, y, deg}, style, cps, 0, cps.size(), 0, 0, &p.missing);
    return true;
}

// Greedy wrapping at blanks; a word wider than the block is broken. Text
// below the block's height is noted, not drawn.
static void wrap_block(PrinterState &p, const Placement &where, const TextStyle &style, const std::string &content,
                       int64_t w, int64_t h, int64_t spacing, int64_t align) {
    // Wrapping works on code points, not bytes, so a line break cannot split a multi-byte
    // character.
    const std::vector<uint32_t> cps = p.decode(content);
    const int64_t line_h = p.fonts.line_height(style);
    size_t i = 0;
    int64_t v = 0;
    while (i < cps.size()) {
        while (i < cps.size() && cps[i] == ' ') ++i;
        if (i >= cps.size()) break;
        // A line must fit whole. With h 50, line height 20 and spacing 5, lines start at 0 and 25;
        // the third would end at 70 and is left out with all that follows. A block lower than one
        // line draws nothing.
        if (v + line_h > h) {
            p.note_ignored("BLOCK text beyond its height: \"" + shown(cps, i) + "\"");
            break;
        }
        // The scan runs end forward as far as the width allows, while fit remembers the last word
        // end passed. With w 60 and 8-dot cells, seven characters of "AB CDE FGH" fit, but fit
        // stays at 6, so the line is "AB CDE" and "FGH" starts the next.
        size_t end = i, fit = i;
        int64_t width = 0;
        while (end < cps.size()) {
            const int64_t a = p.fonts.advance(style, cps[end]);
            if (width + a > w) break;
            width += a;
            ++end;
            if (end == cps.size() || cps[end] == ' ') fit = end;
        }
        if (end == cps.size()) fit = end;
        // Taking at least one character keeps the outer loop moving even when a single character
        // is wider than the block. With w 20 and 8-dot cells, "ABCDE" becomes "AB", "CD" and "E".
        if (fit == i) fit = std::max(end, i + 1);  // a single word wider than the block
        // Where several blanks follow a word, fit can lie past the first of them. They are trimmed
        // here so that they do not shift centred or right-aligned text.
        size_t stop = fit;
        while (stop > i && cps[stop - 1] == ' ') --stop;
        const int64_t line_w = p.fonts.width(style, cps, i, stop);
        // Alignment 0 and 1 both start at the left edge. For w 100 and a 60-dot line, 2 gives an
        // offset of 20 and 3 gives 40. An overwide single character makes the offset negative.
        const int64_t u = align == 2 ? (w - line_w) / 2 : align == 3 ? w - line_w : 0;
        p.fonts.draw(p.canvas, where, style, cps, i, stop, u, v, &p.missing);
        v += line_h + spacing;
        // Continues from fit rather than stop; the blanks in between are skipped at the top of the
        // loop.
        i = fit;
    }
}

bool draw_block(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    int64_t x, y, w, h, xm, ym, spacing, align;
    int deg;
    std::string font, content;
    if (!split(c.args, 11, true, f) || !integer(f[0], x) || !integer(f[1], y) || !integer(f[2], w) ||
        !integer(f[3], h) || !unquote(f[4], font) || !rotation(f[5], deg) || !integer(f[6], xm) || !integer(f[7], ym) ||
        !integer(f[8], spacing) || !integer(f[9], align) || !unquote(f[10], content)) {
        c.why = "BLOCK takes x,y,width,height,\"font\",rotation,x-mul,y-mul,spacing,alignment,\"text\"";
        return false;
    }
    if (w < 1 || h < 1 || align < 0 || align > 3 || spacing < 0 || spacing > 10000) {
        c.why = "BLOCK needs a width and height of 1 or more, alignment 0 to 3, spacing 0 to 10000";
        return false;
    }
    TextStyle style;
    if (!p.fonts.style(font, xm, ym, p.options.dpi, style, c.why)) return false;
    wrap_block(p, Placement{x, y, deg}, style, content, w, h, spacing, align);
    return true;
}

// A symbol that cannot be drawn still takes its place on the label: a
// crossed box at its anchor shows that something is missing there, and the
// log says why. Only a line without a position is left out altogether.
static bool mark_undrawn(PrinterState &p, Call &c, const char *command, const Placement &where, int64_t w, int64_t h) {
    // Callers may pass a size that is still 0 or far too large. The clamp keeps the mark visible
    // and bounds the diagonal loop below.
    w = std::clamp<int64_t>(w, 16, 2000);
    h = std::clamp<int64_t>(h, 16, 2000);
    constexpr int64_t kLine = 2;
    p.canvas.fill(where, Rect{0, 0, w, kLine});
    p.canvas.fill(where, Rect{0, h - kLine, w, h});
    p.canvas.fill(where, Rect{0, 0, kLine, h});
    p.canvas.fill(where, Rect{w - kLine, 0, w, h});
    // Both sides are at least 16, so steps is at least 14 and the divisions below cannot be by
    // zero. Stepping along the longer side leaves no gaps: for 100 x 52, steps is 98 and i = 49
    // gives u 49, v 25.
    const int64_t steps = std::max(w, h) - kLine;
    for (int64_t i = 0; i <= steps; ++i) {
        const int64_t u = i * (w - kLine) / steps, v = i * (h - kLine) / steps;
        p.canvas.fill(where, Rect{u, v, u + kLine, v + kLine});
        p.canvas.fill(where, Rect{w - kLine - u, v, w - u, v + kLine});
    }
    // The undrawn symbol joins the same list as the drawn ones; marked and note tell it apart.
    SymbolRecord rec;
    rec.command = command;
    rec.where = where;
    rec.box = where.map(Rect{0, 0, w, h});
    rec.marked = true;
    rec.note = c.why;
    p.symbols.push_back(rec);
    p.note_ignored(std::string(command) + " not drawn, a marked box in its place: " + c.why);
    // True means the command was dealt with, so callers return this result directly although c.why
    // is set.
    return true;
}

// Roughly the room a linear code of this content would take.
static int64_t barcode_extent(int64_t narrow, const std::string &content) {
    // Counts bytes, not characters: narrow 2 and 10 bytes of content give 2 * 11 * 13 = 286 dots.
    // This sizes only the placeholder box.
    return std::clamp<int64_t>(narrow, 1, 20) * 11 * (static_cast<int64_t>(content.size()) + 3);
}

bool draw_barcode(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    int64_t x = 0, y = 0, height = 0, readable = 0, narrow = 2, wide = 0;
    int deg = 0;
    std::string type, content;
    // Kept apart from the other checks because a known position is all the placeholder needs. The
    // order matters too: f may be indexed only after split has succeeded.
    const bool placed = split(c.args, 9, true, f) && integer(f[0], x) && integer(f[1], y);
    if (!placed || !unquote(f[2], type) || !integer(f[3], height) || !integer(f[4], readable) || !rotation(f[5], deg) ||
        !integer(f[6], narrow) || !integer(f[7], wide) || !unquote(f[8], content)) {
        c.why = "BARCODE takes x,y,\"type\",height,readable,rotation,narrow,wide,\"content\"";
        // Parsing stops at the first bad field, so later ones keep their initial values: a bad
        // type leaves rotation 0, narrow 2 and height 0, which the mark raises to 16. f[8] is read
        // only when placed is true.
        return placed && mark_undrawn(p, c, "BARCODE", Placement{x, y, deg}, barcode_extent(narrow, f[8]), height);
    }
    const Placement where{x, y, deg};
    if (readable < 0 || readable > 3) {
        c.why = "readable is 0 to 3";
        return mark_undrawn(p, c, "BARCODE", where, barcode_extent(narrow, content), height);
    }
    SymbolRecord rec;
    rec.where = where;
    // Drawing is tried only after the setup succeeds, and whichever step fails supplies c.why for
    // the mark.
    if (!barcode_setup(rec, type, height, readable, narrow, wide, content, c.why) ||
        !draw_symbol(p.canvas, rec, p.fonts, p.options.dpi, c.why))
        return mark_undrawn(p, c, "BARCODE", where, barcode_extent(narrow, content), height);
    p.symbols.push_back(rec);
    return true;
}

bool draw_qrcode(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    int64_t x = 0, y = 0, cell = 4;
    int deg = 0;
    const bool placed = split(c.args, 7, true, f) && integer(f[0], x) && integer(f[1], y);
    // About a version 3 symbol: 29 modules a side.
    const auto side = [&] { return std::clamp<int64_t>(cell, 1, 20) * 29; };
    if (!placed || !integer(f[3], cell) || !rotation(f[5], deg)) {
        c.why = "QRCODE takes x,y,level,cell,mode,rotation,[model,][mask,]content";
        // side reads cell when it is called, so a cell size already parsed counts; otherwise the
        // initial 4 gives 4 * 29 = 116 dots.
        return placed && mark_undrawn(p, c, "QRCODE", Placement{x, y, deg}, side(), side());
    }
    // Model and mask may be left out; the content is what remains.
    std::string rest = f[6], model = "M2", mask = "S7";
    // Strips one leading field made of the letter, a single digit and a comma. From M1,S3,"abc"
    // the two calls take M1 and S3 and leave "abc". Anything else stays in the content and the
    // default holds.
    auto take = [&](char letter, std::string &into) {
        if (rest.size() >= 3 && rest[0] == letter && rest[1] >= '0' && rest[1] <= '9' && rest[2] == ',') {
            into = rest.substr(0, 2);
            rest = trim(rest.substr(3));
        }
    };
    // The model must be tried first: if the mask comes before it, only the mask is taken and the
    // model text remains in the content.
    take('M', model);
    take('S', mask);
    SymbolRecord rec;
    rec.where = Placement{x, y, deg};
    if (!qrcode_setup(rec, trim(f[2]), cell, trim(f[4]), model, mask, rest, c.why) ||
        !draw_symbol(p.canvas, rec, p.fonts, p.options.dpi, c.why))
        return mark_undrawn(p, c, "QRCODE", rec.where, side(), side());
    p.symbols.push_back(rec);
    return true;
}

// Reads the PDF417 options (E, C, R, W, H, T and a number) into the record;
// returns those it does not understand.
static std::string pdf417_options(SymbolRecord &rec, const std::string &options_text) {
    std::string unknown;
    size_t pos = 0;
    while (pos < options_text.size()) {
        size_t comma = options_text.find(',', pos);
        if (comma == std::string::npos) comma = options_text.size();
        const std::string o = trim(options_text.substr(pos, comma - pos));
        pos = comma + 1;
        // The text before the content's quote normally ends in a comma, as in E3,W2, so an empty
        // piece is expected and not reported.
        if (o.empty()) continue;
        int64_t v = 0;
        const bool num = o.size() > 1 && integer(o.substr(1), v);
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(o[0])));
        // A value out of range is not clamped: E9 leaves the record as it was and is returned as
        // not understood. If an option is repeated, the last valid one wins.
        if (num && k == 'E' && v >= 0 && v <= 8) rec.option_1 = static_cast<int>(v);
        else if (num && k == 'C' && v >= 1 && v <= 30) rec.option_2 = static_cast<int>(v);
        else if (num && k == 'R' && v >= 3 && v <= 90) rec.option_3 = static_cast<int>(v);
        else if (num && k == 'W' && v >= 1 && v <= 20) rec.module = static_cast<int>(v);
        else if (num && k == 'H' && v >= 1 && v <= 200) rec.row_height = static_cast<int>(v);
        else if (num && k == 'T' && (v == 0 || v == 1)) rec.symbology = v ? BARCODE_PDF417COMP : BARCODE_PDF417;
        else unknown += (unknown.empty() ? "" : ",") + o;
    }
    return unknown;
}

bool draw_pdf417(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    int64_t x = 0, y = 0, w = 0, h = 0;
    int deg = 0;
    const bool placed = split(c.args, 6, true, f) && integer(f[0], x) && integer(f[1], y);
    if (!placed || !integer(f[2], w) || !integer(f[3], h) || !rotation(f[4], deg)) {
        c.why = "PDF417 takes x,y,width,height,rotation,[options,]\"content\"";
        return placed && mark_undrawn(p, c, "PDF417", Placement{x, y, deg}, w, h);
    }
    const std::string &rest = f[5];
    // The first quote separates the options from the content, so everything before it is read as
    // options.
    const size_t quote = rest.find('"');
    std::string content;
    if (quote == std::string::npos || !unquote(rest.substr(quote), content) || content.empty()) {
        c.why = "PDF417 content must be quoted and not empty";
        return mark_undrawn(p, c, "PDF417", Placement{x, y, deg}, w, h);
    }
    if (w < 1 || h < 1 || w > kMaxWidthDots * 4 || h > kMaxHeightDots * 4) {
        c.why = "PDF417 area outside 1 to 16384 x 32768 dots";
        return mark_undrawn(p, c, "PDF417", Placement{x, y, deg}, w, h);
    }
    SymbolRecord rec;
    rec.command = "PDF417";
    rec.symbology = BARCODE_PDF417;
    rec.where = Placement{x, y, deg};
    rec.area = rec.where.map(Rect{0, 0, w, h});
    rec.data = content;
    const std::string unknown = pdf417_options(rec, trim(rest.substr(0, quote)));
    if (!draw_symbol(p.canvas, rec, p.fonts, p.options.dpi, c.why))
        return mark_undrawn(p, c, "PDF417", rec.where, w, h);
    // Unknown options do not stop the symbol. They are added after drawing, behind any note the
    // record already holds, and reach both the log and the record.
    if (!unknown.empty()) rec.note += (rec.note.empty() ? "" : "; ") + ("options not understood: " + unknown);
    if (!rec.note.empty()) p.note_ignored("PDF417: " + rec.note);
    p.symbols.push_back(rec);
    return true;
}

bool draw_box(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    int64_t x1, y1, x2, y2, t;
    if (!split(c.args, 5, false, f) || !integer(f[0], x1) || !integer(f[1], y1) || !integer(f[2], x2) ||
        !integer(f[3], y2) || !integer(f[4], t)) {
        c.why = "BOX takes x1,y1,x2,y2,thickness";
        return false;
    }
    if (t < 1) {
        c.why = "thickness is 1 or more";
        return false;
    }
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // The outline lies inside [x1, x2) x [y1, y2).
    const int64_t tx = std::min(t, x2 - x1), ty = std::min(t, y2 - y1);
    p.canvas.fill(Rect{x1, y1, x2, y1 + ty});
    p.canvas.fill(Rect{x1, y2 - ty, x2, y2});
    p.canvas.fill(Rect{x1, y1, x1 + tx, y2});
    p.canvas.fill(Rect{x2 - tx, y1, x2, y2});
    return true;
}

bool start_bitmap(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    int64_t x, y, wb, h, mode;
    if (!split(c.args, 5, false, f) || !integer(f[0], x) || !integer(f[1], y) || !integer(f[2], wb) ||
        !integer(f[3], h) || !integer(f[4], mode) || wb < 1 || h < 1) {
        c.why = "BITMAP takes x,y,bytes per row (1 or more),height (1 or more),mode";
        return false;
    }
    // The raster follows whatever the mode, so it is read in any case; an
    // unknown mode only keeps it off the image.
    p.in_raster = true;
    p.raster_x = x;
    p.raster_y = y;
    p.raster_row_bytes = wb;
    p.raster_mode = mode;
    // The raster's length in bytes, which decides when raster_bytes ends it: 12 bytes per row and
    // 40 rows make 480.
    p.raster_total = static_cast<uint64_t>(wb) * static_cast<uint64_t>(h);
    p.raster_done = 0;
    if (mode < 0 || mode > 2) p.note_ignored("BITMAP mode " + std::to_string(mode) + " unknown, raster skipped");
    return true;
}


// The raster may arrive in pieces of any size, since raster_done carries the position between
// calls. The caller must not pass bytes beyond raster_total, as the loop does not stop there.
void PrinterState::raster_bytes(const unsigned char *data, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const uint64_t at = raster_done + k;
        // With 12 bytes per row, byte 30 is row 2, column 6, so its dots start 48 to the right of
        // raster_x. start_bitmap ensures the divisor is at least 1.
        const int64_t row = static_cast<int64_t>(at / static_cast<uint64_t>(raster_row_bytes));
        const int64_t col = static_cast<int64_t>(at % static_cast<uint64_t>(raster_row_bytes));
        const int64_t cy = raster_y + row, cx = raster_x + col * 8;
        // Only bytes wholly off the canvas are skipped. One starting at cx -3 still has its last
        // five dots on the label.
        if (raster_mode < 0 || raster_mode > 2 || cy < 0 || cy >= canvas.height() || cx >= canvas.width() ||
            cx + 8 <= 0)
            continue;
        for (int b = 0; b < 8; ++b) {
            const bool dark = ((data[k] >> (7 - b)) & 1) == 0;  // a 0 bit is a black dot
            // Mode 0 overwrites, setting white dots as well; mode 1 only adds black; mode 2
            // inverts what lies under each black dot.
            if (raster_mode == 0) canvas.set(cx + b, cy, dark);
            else if (raster_mode == 1 && dark) canvas.set(cx + b, cy, true);
            else if (raster_mode == 2 && dark) canvas.invert(cx + b, cy);
        }
    }
    // Skipped bytes count too, so an off-label or unknown-mode raster is still consumed to its end
    // before in_raster is cleared.
    raster_done += n;
    if (raster_done >= raster_total) in_raster = false;
}

}  // namespace moze_vp
