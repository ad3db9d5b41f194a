// What the virtual printer holds between bytes: the media settings, the
// label being drawn, the framing of the byte stream and the log. Commands
// (commands.cpp, draw.cpp) change it; printer.cpp frames the stream and
// writes the labels.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/output_folder.h"
#include "vprinter/fonts.h"
#include "vprinter/vprinter.h"

namespace moze_vp {

constexpr size_t kMaxIgnoredNotes = 64;

struct PrinterState {
    explicit PrinterState(const Options &o) : options(o), fonts(o.font_dir, o.fallback_font) {}

    Options options;
    Fonts fonts;
    mutable std::mutex mutex;
    std::atomic<bool> interrupted{false};
    mutable std::condition_variable closed_cv;
    std::string error;
    std::string dir;
    moze_platform::OutputFolder folder;

    MediaState media;
    Canvas canvas;
    std::vector<SymbolRecord> symbols;
    MissingGlyphs missing;        // characters on the label that no font has
    bool codepage_given = false;  // a CODEPAGE came
    bool latin1_guessed = false;  // text on the label had bytes above 0x7F and no CODEPAGE said what they are
    std::vector<std::string> write_failures;  // "PATH: reason" of each label image not written
    std::vector<std::string> files;
    std::vector<PrintedLabel> printed;
    std::vector<std::string> log_lines;
    int closed = 0;
    int connection = 0;
    std::string peer;
    uint64_t bytes = 0;
    // The labels printed so far are still going through the printer until then.
    std::chrono::steady_clock::time_point printing_until{};

    // Framing state.
    std::string line;
    bool overlong = false;
    bool in_raster = false;
    int64_t raster_x = 0, raster_y = 0, raster_row_bytes = 0, raster_mode = 0;
    uint64_t raster_total = 0, raster_done = 0;

    // What arrived since the last label, for its log line.
    std::map<std::string, int> arrived;
    std::vector<std::string> ignored;  // at most kMaxIgnoredNotes
    int64_t ignored_more = 0;          // notes beyond those, counted only

    void log(const std::string &text);
    void ignore(const std::string &what, const std::string &why);
    // Notes what was ignored until the next label; a sender that sends
    // nothing but junk makes the list no longer than kMaxIgnoredNotes.
    void note_ignored(std::string note);
    void clear_ignored();
    std::string tally() const;
    // Whether something was drawn since the last label and no PRINT came.
    bool drawn_unprinted() const;
    std::string ignored_text() const;
    // "no glyph for N characters: U+4E2D x2, ..." for the label's log line.
    std::string missing_text() const;
    // Text bytes as code points in the code page the sender chose.
    std::vector<uint32_t> decode(const std::string &bytes);
    // What may have gone wrong on the label, for its log line: ""
    // or "; " and hints.
    std::string hints() const;
    // The media settings a label was printed with, for the log line after
    // its own ("50x30 mm, GAP 3 mm, speed 4, density 8, tear on, offset 0 mm").
    std::string media_text() const;
    // The label's notes start afresh (CLS, SIZE).
    void clear_label_notes();
    // Sizes the canvas to the media at the printer's resolution.
    void resize();

    // The byte that answers the status request now.
    unsigned char status_byte() const;
    void feed_byte(unsigned char c, std::string &reply);
    void run_line(const std::string &text, std::string &reply);
    // Draws the raster bytes of the BITMAP in progress.
    void raster_bytes(const unsigned char *data, size_t n);
    // Writes sets x copies label images and logs each.
    bool print(int64_t sets, int64_t copies, std::string &why);
};

// One command line as its handler sees it. A handler that refuses the line
// says why in `why` and returns false.
struct Call {
    const std::string &name;  // the command word, upper case
    const std::string &args;  // everything after it
    std::string &reply;       // bytes for the sender
    std::string &why;
};
using Handler = bool (*)(PrinterState &, Call &);

// The handler of a command word, null for a word the printer does not know.
Handler find_command(const std::string &name);

// Drawing commands (draw.cpp).
bool draw_text(PrinterState &p, Call &c);
bool draw_block(PrinterState &p, Call &c);
bool draw_barcode(PrinterState &p, Call &c);
bool draw_qrcode(PrinterState &p, Call &c);
bool draw_pdf417(PrinterState &p, Call &c);
bool draw_box(PrinterState &p, Call &c);
bool start_bitmap(PrinterState &p, Call &c);

}  // namespace moze_vp
