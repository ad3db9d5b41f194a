#include "vprinter/vprinter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <zint.h>

#include "vprinter/fonts.h"

namespace moze_vp {

namespace {

constexpr int64_t kMaxCoordinate = 1000000000;

std::string trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// A line as it may be shown in the log: short, printable.
std::string shown(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size() && out.size() < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (out.size() >= 60 && s.size() > 60) out += "...";
    return out;
}

// Splits the arguments of a command into `count` comma-separated fields. A
// field that starts with a double quote runs to the next one. With
// `rest_last` the last field is everything after the earlier ones, so that
// text holding quotes or commas stays whole.
bool split(const std::string &args, size_t count, bool rest_last, std::vector<std::string> &out) {
    out.clear();
    size_t i = 0;
    const size_t n = args.size();
    auto skip = [&] {
        while (i < n && (args[i] == ' ' || args[i] == '\t')) ++i;
    };
    while (out.size() < count) {
        skip();
        if (rest_last && out.size() + 1 == count) {
            out.push_back(trim(args.substr(std::min(i, n))));
            return true;
        }
        if (i < n && args[i] == '"') {
            const size_t end = args.find('"', i + 1);
            if (end == std::string::npos) return false;
            out.push_back(args.substr(i, end - i + 1));
            i = end + 1;
            skip();
        } else {
            const size_t end = std::min(args.find(',', i), n);
            out.push_back(trim(args.substr(i, end - i)));
            i = end;
        }
        if (out.size() == count) break;
        if (i >= n || args[i] != ',') return false;
        ++i;
    }
    skip();
    return i >= n;
}

bool unquote(const std::string &field, std::string &inner) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return false;
    inner = field.substr(1, field.size() - 2);
    return true;
}

bool integer(const std::string &field, int64_t &value) {
    const std::string f = trim(field);
    if (f.empty() || f.size() > 12) return false;
    size_t i = (f[0] == '-' || f[0] == '+') ? 1 : 0;
    if (i >= f.size()) return false;
    int64_t v = 0;
    for (; i < f.size(); ++i) {
        if (f[i] < '0' || f[i] > '9') return false;
        v = v * 10 + (f[i] - '0');
    }
    value = f[0] == '-' ? -v : v;
    return value >= -kMaxCoordinate && value <= kMaxCoordinate;
}

bool decimal(const std::string &text, double &value) {
    const std::string f = trim(text);
    if (f.empty() || f.size() > 20) return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(f.c_str(), &end);
    if (errno != 0 || end != f.c_str() + f.size() || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    value = v;
    return true;
}

// A length field: "60mm", "60 mm", "480 dot" or inches ("2.5").
bool length_mm(const std::string &field, int dpi, double &mm) {
    std::string f = trim(field);
    double scale = 25.4;
    auto ends = [&](const char *unit) {
        const size_t u = std::strlen(unit);
        if (f.size() < u || f.compare(f.size() - u, u, unit) != 0) return false;
        f = f.substr(0, f.size() - u);
        return true;
    };
    if (ends("mm")) scale = 1;
    else if (ends("dot")) scale = 25.4 / dpi;
    double v = 0;
    if (!decimal(f, v)) return false;
    mm = v * scale;
    return true;
}

bool rotation(const std::string &field, int &degrees) {
    int64_t v = 0;
    if (!integer(field, v) || (v != 0 && v != 90 && v != 180 && v != 270)) return false;
    degrees = static_cast<int>(v);
    return true;
}

}  // namespace

struct VirtualPrinter::Impl {
    explicit Impl(const Options &o) : options(o), fonts(o.font_dir) {}

    Options options;
    Fonts fonts;
    mutable std::mutex mutex;
    mutable std::condition_variable closed_cv;
    std::string error;
    std::string dir;
    int dir_fd = -1;
    int log_fd = -1;

    MediaState media;
    Canvas canvas;
    std::vector<SymbolRecord> symbols;
    std::vector<std::string> files;
    std::vector<PrintedLabel> printed;
    std::vector<std::string> log_lines;
    int closed = 0;
    int connection = 0;
    std::string peer;
    uint64_t bytes = 0;

    // Framing state.
    std::string line;
    bool overlong = false;
    bool in_raster = false;
    int64_t raster_x = 0, raster_y = 0, raster_row_bytes = 0, raster_mode = 0;
    uint64_t raster_total = 0, raster_done = 0;

    // What arrived since the last label, for its log line.
    std::map<std::string, int> arrived;
    std::vector<std::string> ignored;

    void log(const std::string &text) {
        log_lines.push_back(text);
        if (options.log_to_stderr) std::fprintf(stderr, "vprinter: %s\n", text.c_str());
        if (log_fd >= 0) {
            const std::string l = text + "\n";
            if (write(log_fd, l.data(), l.size()) < 0) {
                // The log is a convenience; the labels are what matter.
            }
        }
    }

    void ignore(const std::string &what, const std::string &why) {
        ignored.push_back("\"" + shown(what) + "\": " + why);
    }

    std::string tally() const {
        std::string out;
        for (const auto &[name, n] : arrived) {
            if (!out.empty()) out += ", ";
            out += name + (n > 1 ? " x" + std::to_string(n) : "");
        }
        return out.empty() ? "nothing" : out;
    }

    std::string ignored_text() const {
        std::string out;
        for (const std::string &i : ignored) out += (out.empty() ? "" : "; ") + i;
        return out;
    }

    void resize() {
        media.width_dots = static_cast<int>(std::lround(media.width_mm * options.dpi / 25.4));
        media.height_dots = static_cast<int>(std::lround(media.height_mm * options.dpi / 25.4));
        canvas.reset(media.width_dots, media.height_dots);
        symbols.clear();
    }

    void feed_byte(unsigned char c, std::string &reply);
    void run_line(const std::string &text, std::string &reply);
    bool run_command(const std::string &name, const std::string &args, std::string &reply, std::string &why);
    void raster_bytes(const unsigned char *data, size_t n);
    bool print(int64_t sets, int64_t copies, std::string &why);
    bool text(const std::string &args, std::string &why);
    bool block(const std::string &args, std::string &why);
    bool barcode(const std::string &args, std::string &why);
    bool qrcode(const std::string &args, std::string &why);
    bool pdf417(const std::string &args, std::string &why);
    bool box(const std::string &args, std::string &why);
    bool bitmap(const std::string &args, std::string &why);
};

VirtualPrinter::VirtualPrinter(const Options &options) : impl_(new Impl(options)) {
    Impl &p = *impl_;
    if (p.options.dpi != 203 && p.options.dpi != 300) p.options.dpi = 203;
    p.options.status &= 0xFF;
    if (p.options.serial.size() > kMaxSerial) p.options.serial.resize(kMaxSerial);
    std::error_code ec;
    std::filesystem::create_directories(p.options.out_dir, ec);
    p.dir = std::filesystem::absolute(p.options.out_dir, ec).lexically_normal().string();
    p.dir_fd = open(p.options.out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (p.dir_fd < 0) {
        p.error = "cannot use folder " + p.options.out_dir + ": " + std::strerror(errno);
    } else {
        p.log_fd = openat(p.dir_fd, "vprinter.log", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    p.resize();
    p.log("ready: " + std::to_string(p.options.dpi) + " dpi, status " + std::to_string(p.options.status) +
          ", serial \"" + p.options.serial + "\", writing to " + p.dir);
}

VirtualPrinter::~VirtualPrinter() {
    if (impl_->log_fd >= 0) close(impl_->log_fd);
    if (impl_->dir_fd >= 0) close(impl_->dir_fd);
}

std::string VirtualPrinter::error() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->error;
}

std::string VirtualPrinter::out_dir() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->dir;
}

void VirtualPrinter::begin_connection(const std::string &peer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Impl &p = *impl_;
    ++p.connection;
    p.peer = peer;
    p.bytes = 0;
    p.log("connection " + std::to_string(p.connection) + " from " + peer);
}

void VirtualPrinter::end_connection() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        Impl &p = *impl_;
        std::string cut;
        if (p.in_raster) {
            cut = "BITMAP cut off after " + std::to_string(p.raster_done) + " of " +
                  std::to_string(p.raster_total) + " raster bytes";
        } else if (!p.line.empty() || p.overlong) {
            cut = "line cut off: \"" + shown(p.line) + "\"";
        }
        if (!cut.empty()) p.ignored.push_back(cut);
        std::string text = "connection " + std::to_string(p.connection) + " closed after " +
                           std::to_string(p.bytes) + " bytes";
        if (!p.arrived.empty()) text += "; since the last label: " + p.tally();
        if (!p.ignored.empty()) text += "; ignored: " + p.ignored_text();
        p.log(text);
        p.arrived.clear();
        p.ignored.clear();
        p.line.clear();
        p.overlong = false;
        p.in_raster = false;
        ++p.closed;
    }
    impl_->closed_cv.notify_all();
}

void VirtualPrinter::note(const std::string &text) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log("connection " + std::to_string(impl_->connection) + ": " + text);
}

void VirtualPrinter::feed(const void *data, size_t size, std::string &reply) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Impl &p = *impl_;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    p.bytes += size;
    size_t i = 0;
    while (i < size) {
        if (p.in_raster) {
            const uint64_t want = p.raster_total - p.raster_done;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, size - i));
            p.raster_bytes(bytes + i, n);
            i += n;
            continue;
        }
        p.feed_byte(bytes[i++], reply);
    }
}

void VirtualPrinter::Impl::feed_byte(unsigned char c, std::string &reply) {
    if (c == '\n') {
        std::string text;
        text.swap(line);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (overlong) {
            overlong = false;
            ignore(text, "line longer than " + std::to_string(kMaxLine) + " bytes");
            return;
        }
        run_line(text, reply);
        return;
    }
    if (overlong) return;
    line += static_cast<char>(c);
    // The status request is answered the moment it is complete, wherever it
    // stands, as a printer answers it even in the middle of a job.
    if (line.size() >= 3 && line.compare(line.size() - 3, 3, "\x1b!?") == 0) {
        line.resize(line.size() - 3);
        reply += static_cast<char>(options.status & 0xFF);
        ++arrived["ESC!?"];
        return;
    }
    if (line.size() > kMaxLine) {
        overlong = true;
        line.resize(64);
    }
}

void VirtualPrinter::Impl::run_line(const std::string &raw, std::string &reply) {
    const std::string text = trim(raw);
    if (text.empty()) return;
    const size_t space = text.find(' ');
    std::string name = text.substr(0, space);
    const std::string args = space == std::string::npos ? "" : text.substr(space + 1);
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string why;
    if (run_command(name, args, reply, why)) {
        if (name != "PRINT")  // a PRINT closes its own tally
            ++arrived[name == "SET" ? "SET " + trim(args).substr(0, trim(args).find(' ')) : name];
    } else {
        ignore(text, why);
    }
}

bool VirtualPrinter::Impl::run_command(const std::string &name, const std::string &args, std::string &reply,
                                       std::string &why) {
    std::vector<std::string> f;
    auto no_args = [&] {
        if (!trim(args).empty()) {
            why = "takes no arguments";
            return false;
        }
        return true;
    };
    if (name == "SIZE") {
        double w = 0, h = 0;
        if (!split(args, 2, false, f) || !length_mm(f[0], options.dpi, w) || !length_mm(f[1], options.dpi, h)) {
            why = "SIZE takes width and height";
            return false;
        }
        const double wd = w * options.dpi / 25.4, hd = h * options.dpi / 25.4;
        if (wd < 1 || hd < 1 || wd > kMaxWidthDots || hd > kMaxHeightDots) {
            why = "label size outside 1 to " + std::to_string(kMaxWidthDots) + " x " +
                  std::to_string(kMaxHeightDots) + " dots";
            return false;
        }
        media.width_mm = w;
        media.height_mm = h;
        resize();
        return true;
    }
    if (name == "GAP" || name == "BLINE") {
        double a = 0, b = 0;
        if (!split(args, 2, false, f) || !length_mm(f[0], options.dpi, a) || !length_mm(f[1], options.dpi, b) ||
            a < 0 || b < 0) {
            why = name + " takes two lengths of 0 or more";
            return false;
        }
        media.sensor = name;
        media.gap_mm = a;
        media.gap_offset_mm = b;
        return true;
    }
    if (name == "SPEED") {
        double v = 0;
        if (!decimal(args, v) || v <= 0 || v > 20) {
            why = "speed is a number above 0 and up to 20";
            return false;
        }
        media.speed = v;
        return true;
    }
    if (name == "DENSITY") {
        int64_t v = 0;
        if (!integer(args, v) || v < 0 || v > 15) {
            why = "density is 0 to 15";
            return false;
        }
        media.density = static_cast<int>(v);
        return true;
    }
    if (name == "DIRECTION") {
        int64_t d = 0, m = 0;
        const bool two = split(args, 2, false, f);
        if (!two) f = {args};
        if (!integer(f[0], d) || (two && !integer(f[1], m)) || d < 0 || d > 1 || m < 0 || m > 1) {
            why = "direction is 0 or 1, mirror 0 or 1";
            return false;
        }
        media.direction = static_cast<int>(d);
        media.mirror = static_cast<int>(m);
        return true;
    }
    if (name == "OFFSET") {
        double v = 0;
        if (!length_mm(args, options.dpi, v) || std::fabs(v) > 1000) {
            why = "offset is a length up to 1000 mm either way";
            return false;
        }
        media.offset_mm = v;
        return true;
    }
    if (name == "CODEPAGE") {
        const std::string cp = trim(args);
        if (cp.empty() || cp.size() > 16) {
            why = "code page missing";
            return false;
        }
        media.codepage = cp;
        return true;
    }
    if (name == "SET") {
        const std::string what = trim(args);
        const size_t sp = what.find(' ');
        const std::string key = what.substr(0, sp), value = sp == std::string::npos ? "" : trim(what.substr(sp + 1));
        if ((key != "TEAR" && key != "RIBBON") || (value != "ON" && value != "OFF")) {
            why = "only SET TEAR and SET RIBBON, ON or OFF, are known";
            return false;
        }
        (key == "TEAR" ? media.tear : media.ribbon) = value == "ON";
        return true;
    }
    if (name == "CLS") {
        if (!no_args()) return false;
        canvas.clear();
        symbols.clear();
        return true;
    }
    if (name == "HOME" || name == "FORMFEED" || name == "SELFTEST" || name == "ZZZLEARN") {
        if (!no_args()) return false;
        ++(name == "HOME" ? media.home : name == "FORMFEED" ? media.formfeed : name == "SELFTEST" ? media.selftest : media.learn);
        return true;
    }
    if (name == "FEED") {
        int64_t v = 0;
        if (!integer(args, v) || v < 0 || v > 65535) {
            why = "feed length is 0 to 65535 dots";
            return false;
        }
        media.feed_dots += v;
        return true;
    }
    if (name == "ZZZGETSN") {
        if (!no_args()) return false;
        reply += static_cast<char>(kSerialLead);
        reply += options.serial;
        reply += '\0';
        return true;
    }
    if (name == "PRINT") {
        int64_t m = 0, n = 1;
        const bool two = split(args, 2, false, f);
        if (!two) f = {args};
        if (!integer(f[0], m) || (two && !integer(f[1], n)) || m < 1 || n < 1) {
            why = "PRINT takes a number of sets and of copies, each 1 or more";
            return false;
        }
        return print(m, n, why);
    }
    if (name == "TEXT") return text(args, why);
    if (name == "BLOCK") return block(args, why);
    if (name == "BARCODE") return barcode(args, why);
    if (name == "QRCODE") return qrcode(args, why);
    if (name == "PDF417") return pdf417(args, why);
    if (name == "BOX") return box(args, why);
    if (name == "BITMAP") return bitmap(args, why);
    why = "unknown command";
    return false;
}

bool VirtualPrinter::Impl::print(int64_t sets, int64_t copies, std::string &why) {
    const int64_t wanted = sets * copies;
    const int64_t count = std::min<int64_t>(wanted, std::max<int64_t>(options.max_images_per_print, 0));
    if (dir_fd < 0) {
        why = error;
        return false;
    }
    ++arrived["PRINT"];
    std::string summary = tally();
    std::string skipped = ignored_text();
    for (int64_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "label-%06lld.png", static_cast<long long>(media.labels + 1));
        std::string line = "label " + std::to_string(media.labels + 1) + ": " + name + " " +
                           std::to_string(canvas.width()) + "x" + std::to_string(canvas.height()) + " dots";
        const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        std::string failed;
        if (fd < 0) {
            failed = std::strerror(errno);
        } else {
            failed = canvas.write_png(fd);
            close(fd);
        }
        if (!failed.empty()) {
            log(line + ": not written: " + failed);
            break;
        }
        ++media.labels;
        files.push_back(dir + "/" + name);
        printed.push_back(PrintedLabel{files.back(), symbols});
        line += "; arrived: " + summary;
        if (!skipped.empty()) line += "; ignored: " + skipped;
        log(line);
    }
    if (count < wanted)
        log("PRINT " + std::to_string(sets) + "," + std::to_string(copies) + ": " + std::to_string(wanted - count) +
            " images not written (at most " + std::to_string(options.max_images_per_print) + " per PRINT)");
    arrived.clear();
    ignored.clear();
    return true;
}

bool VirtualPrinter::Impl::text(const std::string &args, std::string &why) {
    std::vector<std::string> f;
    int64_t x, y, xm, ym;
    int deg;
    std::string font, content;
    if (!split(args, 7, true, f) || !integer(f[0], x) || !integer(f[1], y) || !unquote(f[2], font) ||
        !rotation(f[3], deg) || !integer(f[4], xm) || !integer(f[5], ym) || !unquote(f[6], content)) {
        why = "TEXT takes x,y,\"font\",rotation,x-mul,y-mul,\"text\"";
        return false;
    }
    TextStyle style;
    if (!fonts.style(font, xm, ym, options.dpi, style, why)) return false;
    const std::vector<uint32_t> cps = decode_text(content, media.codepage);
    fonts.draw(canvas, Placement{x, y, deg}, style, cps, 0, cps.size(), 0, 0);
    return true;
}

bool VirtualPrinter::Impl::block(const std::string &args, std::string &why) {
    std::vector<std::string> f;
    int64_t x, y, w, h, xm, ym, spacing, align;
    int deg;
    std::string font, content;
    if (!split(args, 11, true, f) || !integer(f[0], x) || !integer(f[1], y) || !integer(f[2], w) ||
        !integer(f[3], h) || !unquote(f[4], font) || !rotation(f[5], deg) || !integer(f[6], xm) ||
        !integer(f[7], ym) || !integer(f[8], spacing) || !integer(f[9], align) || !unquote(f[10], content)) {
        why = "BLOCK takes x,y,width,height,\"font\",rotation,x-mul,y-mul,spacing,alignment,\"text\"";
        return false;
    }
    if (w < 1 || h < 1 || align < 0 || align > 3 || spacing < 0 || spacing > 10000) {
        why = "BLOCK needs a width and height of 1 or more, alignment 0 to 3, spacing 0 to 10000";
        return false;
    }
    TextStyle style;
    if (!fonts.style(font, xm, ym, options.dpi, style, why)) return false;
    const std::vector<uint32_t> cps = decode_text(content, media.codepage);
    const int64_t line_h = fonts.line_height(style);
    const Placement where{x, y, deg};
    // Greedy wrapping at blanks; a word wider than the block is broken.
    size_t i = 0;
    int64_t v = 0;
    while (i < cps.size()) {
        while (i < cps.size() && cps[i] == ' ') ++i;
        if (i >= cps.size()) break;
        if (v + line_h > h) {
            why = "";
            ignored.push_back("BLOCK text beyond its height: \"" + shown(content.substr(std::min(i, content.size()))) + "\"");
            break;
        }
        size_t end = i, fit = i;
        int64_t width = 0;
        while (end < cps.size()) {
            const int64_t a = fonts.advance(style, cps[end]);
            if (width + a > w) break;
            width += a;
            ++end;
            if (end == cps.size() || cps[end] == ' ') fit = end;
        }
        if (end == cps.size()) fit = end;
        if (fit == i) fit = std::max(end, i + 1);  // a single word wider than the block
        size_t stop = fit;
        while (stop > i && cps[stop - 1] == ' ') --stop;
        const int64_t line_w = fonts.width(style, cps, i, stop);
        const int64_t u = align == 2 ? (w - line_w) / 2 : align == 3 ? w - line_w : 0;
        fonts.draw(canvas, where, style, cps, i, stop, u, v);
        v += line_h + spacing;
        i = fit;
    }
    return true;
}

bool VirtualPrinter::Impl::barcode(const std::string &args, std::string &why) {
    std::vector<std::string> f;
    int64_t x, y, height, readable, narrow, wide;
    int deg;
    std::string type, content;
    if (!split(args, 9, true, f) || !integer(f[0], x) || !integer(f[1], y) || !unquote(f[2], type) ||
        !integer(f[3], height) || !integer(f[4], readable) || !rotation(f[5], deg) || !integer(f[6], narrow) ||
        !integer(f[7], wide) || !unquote(f[8], content)) {
        why = "BARCODE takes x,y,\"type\",height,readable,rotation,narrow,wide,\"content\"";
        return false;
    }
    if (readable < 0 || readable > 3) {
        why = "readable is 0 to 3";
        return false;
    }
    SymbolRecord rec;
    rec.where = Placement{x, y, deg};
    if (!barcode_setup(rec, type, height, readable, narrow, wide, content, why)) return false;
    if (!draw_symbol(canvas, rec, fonts, options.dpi, why)) return false;
    symbols.push_back(rec);
    return true;
}

bool VirtualPrinter::Impl::qrcode(const std::string &args, std::string &why) {
    std::vector<std::string> f;
    int64_t x, y, cell;
    int deg;
    if (!split(args, 7, true, f) || !integer(f[0], x) || !integer(f[1], y) || !integer(f[3], cell) ||
        !rotation(f[5], deg)) {
        why = "QRCODE takes x,y,level,cell,mode,rotation,[model,][mask,]content";
        return false;
    }
    // Model and mask may be left out; the content is what remains.
    std::string rest = f[6], model = "M2", mask = "S7";
    auto take = [&](char letter, std::string &into) {
        if (rest.size() >= 3 && rest[0] == letter && rest[1] >= '0' && rest[1] <= '9' && rest[2] == ',') {
            into = rest.substr(0, 2);
            rest = trim(rest.substr(3));
        }
    };
    take('M', model);
    take('S', mask);
    SymbolRecord rec;
    rec.where = Placement{x, y, deg};
    if (!qrcode_setup(rec, trim(f[2]), cell, trim(f[4]), model, mask, rest, why)) return false;
    if (!draw_symbol(canvas, rec, fonts, options.dpi, why)) return false;
    symbols.push_back(rec);
    return true;
}

bool VirtualPrinter::Impl::pdf417(const std::string &args, std::string &why) {
    std::vector<std::string> f;
    int64_t x, y, w, h;
    int deg;
    if (!split(args, 6, true, f) || !integer(f[0], x) || !integer(f[1], y) || !integer(f[2], w) ||
        !integer(f[3], h) || !rotation(f[4], deg)) {
        why = "PDF417 takes x,y,width,height,rotation,[options,]\"content\"";
        return false;
    }
    const std::string &rest = f[5];
    const size_t quote = rest.find('"');
    std::string content;
    if (quote == std::string::npos || !unquote(rest.substr(quote), content) || content.empty()) {
        why = "PDF417 content must be quoted and not empty";
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxWidthDots * 4 || h > kMaxHeightDots * 4) {
        why = "PDF417 area outside 1 to 16384 x 32768 dots";
        return false;
    }
    SymbolRecord rec;
    rec.command = "PDF417";
    rec.symbology = BARCODE_PDF417;
    rec.where = Placement{x, y, deg};
    rec.area = rec.where.map(Rect{0, 0, w, h});
    rec.data = content;
    std::vector<std::string> opts;
    std::string options_text = trim(rest.substr(0, quote));
    std::string unknown;
    size_t pos = 0;
    while (pos < options_text.size()) {
        size_t comma = options_text.find(',', pos);
        if (comma == std::string::npos) comma = options_text.size();
        const std::string o = trim(options_text.substr(pos, comma - pos));
        pos = comma + 1;
        if (o.empty()) continue;
        int64_t v = 0;
        const bool num = o.size() > 1 && integer(o.substr(1), v);
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(o[0])));
        if (num && k == 'E' && v >= 0 && v <= 8) rec.option_1 = static_cast<int>(v);
        else if (num && k == 'C' && v >= 1 && v <= 30) rec.option_2 = static_cast<int>(v);
        else if (num && k == 'R' && v >= 3 && v <= 90) rec.option_3 = static_cast<int>(v);
        else if (num && k == 'W' && v >= 1 && v <= 20) rec.module = static_cast<int>(v);
        else if (num && k == 'H' && v >= 1 && v <= 200) rec.row_height = static_cast<int>(v);
        else if (num && k == 'T' && (v == 0 || v == 1)) rec.symbology = v ? BARCODE_PDF417COMP : BARCODE_PDF417;
        else unknown += (unknown.empty() ? "" : ",") + o;
    }
    if (!draw_symbol(canvas, rec, fonts, options.dpi, why)) return false;
    if (!unknown.empty()) rec.note += (rec.note.empty() ? "" : "; ") + ("options not understood: " + unknown);
    if (!rec.note.empty()) ignored.push_back("PDF417: " + rec.note);
    symbols.push_back(rec);
    return true;
}

bool VirtualPrinter::Impl::box(const std::string &args, std::string &why) {
    std::vector<std::string> f;
    int64_t x1, y1, x2, y2, t;
    if (!split(args, 5, false, f) || !integer(f[0], x1) || !integer(f[1], y1) || !integer(f[2], x2) ||
        !integer(f[3], y2) || !integer(f[4], t)) {
        why = "BOX takes x1,y1,x2,y2,thickness";
        return false;
    }
    if (t < 1) {
        why = "thickness is 1 or more";
        return false;
    }
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // The outline lies inside [x1, x2) x [y1, y2).
    const int64_t tx = std::min(t, x2 - x1), ty = std::min(t, y2 - y1);
    canvas.fill(Rect{x1, y1, x2, y1 + ty});
    canvas.fill(Rect{x1, y2 - ty, x2, y2});
    canvas.fill(Rect{x1, y1, x1 + tx, y2});
    canvas.fill(Rect{x2 - tx, y1, x2, y2});
    return true;
}

bool VirtualPrinter::Impl::bitmap(const std::string &args, std::string &why) {
    std::vector<std::string> f;
    int64_t x, y, wb, h, mode;
    if (!split(args, 5, false, f) || !integer(f[0], x) || !integer(f[1], y) || !integer(f[2], wb) ||
        !integer(f[3], h) || !integer(f[4], mode) || wb < 1 || h < 1) {
        why = "BITMAP takes x,y,bytes per row (1 or more),height (1 or more),mode";
        return false;
    }
    // The raster follows whatever the mode, so it is read in any case; an
    // unknown mode only keeps it off the image.
    in_raster = true;
    raster_x = x;
    raster_y = y;
    raster_row_bytes = wb;
    raster_mode = mode;
    raster_total = static_cast<uint64_t>(wb) * static_cast<uint64_t>(h);
    raster_done = 0;
    if (mode < 0 || mode > 2) ignored.push_back("BITMAP mode " + std::to_string(mode) + " unknown, raster skipped");
    return true;
}

void VirtualPrinter::Impl::raster_bytes(const unsigned char *data, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const uint64_t at = raster_done + k;
        const int64_t row = static_cast<int64_t>(at / static_cast<uint64_t>(raster_row_bytes));
        const int64_t col = static_cast<int64_t>(at % static_cast<uint64_t>(raster_row_bytes));
        const int64_t cy = raster_y + row, cx = raster_x + col * 8;
        if (raster_mode < 0 || raster_mode > 2 || cy < 0 || cy >= canvas.height() || cx >= canvas.width() ||
            cx + 8 <= 0)
            continue;
        for (int b = 0; b < 8; ++b) {
            const bool dark = ((data[k] >> (7 - b)) & 1) == 0;  // a 0 bit is a black dot
            if (raster_mode == 0) canvas.set(cx + b, cy, dark);
            else if (raster_mode == 1 && dark) canvas.set(cx + b, cy, true);
            else if (raster_mode == 2 && dark) canvas.invert(cx + b, cy);
        }
    }
    raster_done += n;
    if (raster_done >= raster_total) in_raster = false;
}

void VirtualPrinter::set_status(int status) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->options.status = status & 0xFF;
}

bool VirtualPrinter::set_serial(const std::string &serial) {
    if (serial.size() > kMaxSerial || serial.find('\0') != std::string::npos) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->options.serial = serial;
    return true;
}

MediaState VirtualPrinter::media() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->media;
}

Canvas VirtualPrinter::image() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->canvas;
}

std::vector<SymbolRecord> VirtualPrinter::symbols() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->symbols;
}

std::vector<std::string> VirtualPrinter::files() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->files;
}

std::vector<PrintedLabel> VirtualPrinter::printed() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->printed;
}

std::vector<std::string> VirtualPrinter::log() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log_lines;
}

int VirtualPrinter::connections_closed() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->closed;
}

bool VirtualPrinter::wait_closed(int count, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->closed_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                     [&] { return impl_->closed >= count; });
}

}  // namespace moze_vp
