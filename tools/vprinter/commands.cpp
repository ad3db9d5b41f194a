// The command table: each command word and the short handler that sets the
// printer state from its arguments. Drawing commands live in draw.cpp.
#include <cmath>
#include <string_view>

#include "vprinter/parse.h"
#include "vprinter/state.h"

namespace moze_vp {

namespace {

// Blanks alone count as no arguments. On false the reason is already in c.why, so a handler can
// just return false.
bool no_args(Call &c) {
    if (trim(c.args).empty()) return true;
    c.why = "takes no arguments";
    return false;
}

// Nothing is stored until both lengths are parsed and in range, so a refused SIZE leaves the old
// label in force.
bool size(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    double w = 0, h = 0;
    const int dpi = p.options.dpi;
    if (!split(c.args, 2, false, f) || !length_mm(f[0], dpi, w) || !length_mm(f[1], dpi, h)) {
        c.why = "SIZE takes width and height";
        return false;
    }
    // The limits are in dots, so the same millimetres may pass at one resolution and fail at
    // another: 100 mm at 203 dpi is 100 * 203 / 25.4, about 799 dots.
    const double wd = w * dpi / 25.4, hd = h * dpi / 25.4;
    if (wd < 1 || hd < 1 || wd > kMaxWidthDots || hd > kMaxHeightDots) {
        c.why = "label size outside 1 to " + std::to_string(kMaxWidthDots) + " x " + std::to_string(kMaxHeightDots) +
                " dots";
        return false;
    }
    p.media.width_mm = w;
    p.media.height_mm = h;
    // Has to follow the two assignments, as it takes no size of its own.
    p.resize();
    return true;
}

// GAP and BLINE: the sensor and its two lengths.
bool sensor(PrinterState &p, Call &c) {
    std::vector<std::string> f;
    double a = 0, b = 0;
    const int dpi = p.options.dpi;
    // The order matters: f[0] and f[1] are read only once split has succeeded.
    if (!split(c.args, 2, false, f) || !length_mm(f[0], dpi, a) || !length_mm(f[1], dpi, b) || a < 0 || b < 0) {
        c.why = c.name + " takes two lengths of 0 or more";
        return false;
    }
    // Both commands share this handler, and the command's own name, upper-cased by run_line,
    // records which sensor was chosen.
    p.media.sensor = c.name;
    p.media.gap_mm = a;
    p.media.gap_offset_mm = b;
    return true;
}

bool speed(PrinterState &p, Call &c) {
    double v = 0;
    if (!decimal(c.args, v) || v <= 0 || v > 20) {
        c.why = "speed is a number above 0 and up to 20";
        return false;
    }
    p.media.speed = v;
    return true;
}

bool density(PrinterState &p, Call &c) {
    int64_t v = 0;
    if (!integer(c.args, v) || v < 0 || v > 15) {
        c.why = "density is 0 to 15";
        return false;
    }
    p.media.density = static_cast<int>(v);
    return true;
}

// One number, or two separated by a comma (the second defaults to `second`).
bool one_or_two(const std::string &args, int64_t &first, int64_t &second) {
    std::vector<std::string> f;
    // When the text does not split into two fields, the whole of it must be one integer, and
    // second keeps the caller's default.
    const bool two = split(args, 2, false, f);
    if (!two) f = {args};
    return integer(f[0], first) && (!two || integer(f[1], second));
}

// m starts at 0, so "DIRECTION 1" without a second number also turns mirroring off.
bool direction(PrinterState &p, Call &c) {
    int64_t d = 0, m = 0;
    if (!one_or_two(c.args, d, m) || d < 0 || d > 1 || m < 0 || m > 1) {
        c.why = "direction is 0 or 1, mirror 0 or 1";
        return false;
    }
    p.media.direction = static_cast<int>(d);
    p.media.mirror = static_cast<int>(m);
    return true;
}

bool offset(PrinterState &p, Call &c) {
    double v = 0;
    if (!length_mm(c.args, p.options.dpi, v) || std::fabs(v) > 1000) {
        c.why = "offset is a length up to 1000 mm either way";
        return false;
    }
    p.media.offset_mm = v;
    return true;
}

// Only the length, 1 to 16 characters, is checked here, not whether the code page is known.
// codepage_given is set along with it.
bool codepage(PrinterState &p, Call &c) {
    const std::string cp = trim(c.args);
    if (cp.empty() || cp.size() > 16) {
        c.why = "code page missing";
        return false;
    }
    p.media.codepage = cp;
    p.codepage_given = true;
    return true;
}

// For "SET TEAR ON" the arguments are "TEAR ON", split at the first space. These words must be in
// capitals, since run_line converts only the command word. Without a space the value is empty and
// the line is refused.
bool set(PrinterState &p, Call &c) {
    const std::string what = trim(c.args);
    const size_t sp = what.find(' ');
    const std::string key = what.substr(0, sp), value = sp == std::string::npos ? "" : trim(what.substr(sp + 1));
    if ((key != "TEAR" && key != "RIBBON") || (value != "ON" && value != "OFF")) {
        c.why = "only SET TEAR and SET RIBBON, ON or OFF, are known";
        return false;
    }
    (key == "TEAR" ? p.media.tear : p.media.ribbon) = value == "ON";
    return true;
}

// Image, symbols and notes describe the same label and are cleared together; the media settings
// stay.
bool cls(PrinterState &p, Call &c) {
    if (!no_args(c)) return false;
    p.canvas.clear();
    p.symbols.clear();
    p.clear_label_notes();
    return true;
}

// HOME, FORMFEED, SELFTEST and ZZZLEARN move paper the image does not show;
// they are counted.
template <int64_t MediaState::*Counter>
bool count(PrinterState &p, Call &c) {
    if (!no_args(c)) return false;
    // Counter is fixed at compile time, so each table entry gets its own function without needing
    // an argument for it.
    ++(p.media.*Counter);
    return true;
}

bool feed(PrinterState &p, Call &c) {
    int64_t v = 0;
    if (!integer(c.args, v) || v < 0 || v > 65535) {
        c.why = "feed length is 0 to 65535 dots";
        return false;
    }
    // Adds up over successive FEED commands rather than replacing the last length.
    p.media.feed_dots += v;
    return true;
}

bool serial(PrinterState &p, Call &c) {
    if (!no_args(c)) return false;
    // The answer is a lead byte, the serial number and a closing zero byte, appended after
    // whatever earlier commands have put into the reply.
    c.reply += static_cast<char>(kSerialLead);
    c.reply += p.options.serial;
    c.reply += '\0';
    return true;
}

// "PRINT 2,3" means two sets of three copies; "PRINT 2" leaves n at 1. c.why is passed on so that
// PrinterState::print can give its own reason when it refuses.
bool print(PrinterState &p, Call &c) {
    int64_t m = 0, n = 1;
    if (!one_or_two(c.args, m, n) || m < 1 || n < 1) {
        c.why = "PRINT takes a number of sets and of copies, each 1 or more";
        return false;
    }
    return p.print(m, n, c.why);
}

struct Command {
    std::string_view name;
    Handler run;
};

// Names are in capitals because find_command compares them exactly. A new command needs only a
// handler and a row here.
const Command kCommands[] = {
    {"SIZE", size},
    {"GAP", sensor},
    {"BLINE", sensor},
    {"SPEED", speed},
    {"DENSITY", density},
    {"DIRECTION", direction},
    {"OFFSET", offset},
    {"CODEPAGE", codepage},
    {"SET", set},
    {"CLS", cls},
    {"HOME", count<&MediaState::home>},
    {"FORMFEED", count<&MediaState::formfeed>},
    {"SELFTEST", count<&MediaState::selftest>},
    {"ZZZLEARN", count<&MediaState::learn>},
    {"FEED", feed},
    {"ZZZGETSN", serial},
    {"PRINT", print},
    {"TEXT", draw_text},
    {"BLOCK", draw_block},
    {"BARCODE", draw_barcode},
    {"QRCODE", draw_qrcode},
    {"PDF417", draw_pdf417},
    {"BOX", draw_box},
    {"BITMAP", start_bitmap},
};

}  // namespace

// Returns null for an unknown name; run_line tests for that before calling.
Handler find_command(const std::string &name) {
    for (const Command &command : kCommands)
        if (command.name == name) return command.run;
    return nullptr;
}

// Runs one text command: "size 60 mm,40 mm" becomes name "SIZE" and arguments "60 mm,40 mm". A
// blank line is dropped without a note, while an unknown or refused one is recorded through
// ignore.
void PrinterState::run_line(const std::string &raw, std::string &reply) {
    const std::string text = trim(raw);
    if (text.empty()) return;
    const size_t space = text.find(' ');
    std::string name = text.substr(0, space);
    const std::string args = space == std::string::npos ? "" : text.substr(space + 1);
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string why;
    const Handler run = find_command(name);
    // The call refers to reply and why rather than holding copies: the handler's reason is read
    // from why below, and its answer goes to the caller.
    Call call{name, args, reply, why};
    if (!run) {
        ignore(text, "unknown command");
    } else if (run(*this, call)) {
        // Only commands that succeeded are tallied. SET is counted by its keyword, so "SET TEAR
        // ON" and "SET TEAR OFF" both come under "SET TEAR".
        if (name != "PRINT")  // a PRINT closes its own tally
            ++arrived[name == "SET" ? "SET " + trim(args).substr(0, trim(args).find(' ')) : name];
    } else {
        ignore(text, why);
    }
}

}  // namespace moze_vp
