// The virtual printer's front: the byte stream framed into lines and raster
// data, labels written as PNG files, and the copies of the state it hands
// out under its lock.
#include "vprinter/vprinter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "mozelabel/moze_constants.h"
#include "vprinter/parse.h"
#include "vprinter/state.h"
#include "platform/print.h"

namespace moze_vp {

// Takes no lock, like the other PrinterState methods here: the VirtualPrinter method that leads to
// it already holds the mutex, and locking a std::mutex twice on one thread is undefined.
void PrinterState::log(const std::string &text) {
    log_lines.push_back(text);
    if (options.log_to_stderr) moze_platform::print_to(stderr, "vprinter: %s\n", text.c_str());
    folder.append_log(text + "\n");
}

void PrinterState::ignore(const std::string &what, const std::string &why) {
    note_ignored("\"" + shown(what) + "\": " + why);
}

void PrinterState::note_ignored(std::string note) {
    // Notes past the limit are counted and their text dropped, so memory stays bounded however
    // much is refused.
    if (ignored.size() < kMaxIgnoredNotes) ignored.push_back(std::move(note));
    else ++ignored_more;
}

void PrinterState::clear_ignored() {
    ignored.clear();
    ignored_more = 0;
}

// Relies on arrived being emptied by print and at the end of a connection; a drawing word still in
// it was therefore not followed by an accepted PRINT.
bool PrinterState::drawn_unprinted() const {
    for (const char *drawing : {"TEXT", "BLOCK", "BARCODE", "QRCODE", "PDF417", "BOX", "BITMAP"})
        if (arrived.count(drawing)) return true;
    return false;
}

// The map sorts by name, so the order of arrival is lost: two TEXT and one BOX read "BOX, TEXT
// x2".
std::string PrinterState::tally() const {
    std::string out;
    for (const auto &[name, n] : arrived) {
        if (!out.empty()) out += ", ";
        out += name + (n > 1 ? " x" + std::to_string(n) : "");
    }
    return out.empty() ? "nothing" : out;
}

std::string PrinterState::ignored_text() const {
    std::string out;
    for (const std::string &i : ignored) out += (out.empty() ? "" : "; ") + i;
    // The count can be above zero only once the list is full, so this text always has notes before
    // it.
    if (ignored_more > 0) out += "; and " + std::to_string(ignored_more) + " more";
    return out;
}

std::string PrinterState::missing_text() const {
    int total = 0;
    std::string list;
    for (const auto &[cp, n] : missing) {
        total += n;
        // The total is added up before this test, so it stays right when the list is cut.
        if (list.size() > 200) continue;  // the count says the rest
        char u[16];
        std::snprintf(u, sizeof u, "U+%04X", static_cast<unsigned>(cp));
        list += (list.empty() ? "" : ", ") + std::string(u) + (n > 1 ? " x" + std::to_string(n) : "");
    }
    if (list.size() > 200) list += ", ...";
    return "no glyph for " + std::to_string(total) + (total == 1 ? " character: " : " characters: ") + list;
}

// A width of 50 mm at 203 dpi is 399.6 dots and rounds to 400. The symbols and notes go with the
// old canvas, since they describe what was drawn on it.
void PrinterState::resize() {
    media.width_dots = static_cast<int>(std::lround(media.width_mm * options.dpi / 25.4));
    media.height_dots = static_cast<int>(std::lround(media.height_mm * options.dpi / 25.4));
    canvas.reset(media.width_dots, media.height_dots);
    symbols.clear();
    clear_label_notes();
}

// codepage_given is left alone: it tells whether the sender chose a code page, which a fresh label
// does not change.
void PrinterState::clear_label_notes() {
    missing.clear();
    latin1_guessed = false;
}

std::vector<uint32_t> PrinterState::decode(const std::string &bytes) {
    // Plain ASCII does not set the flag, as it needs no guess. The flag feeds the hint in the
    // label's log line and has no effect on the decoding below.
    if (!codepage_given && std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; }))
        latin1_guessed = true;
    return decode_text(bytes, media.codepage);
}

std::string PrinterState::media_text() const {
    char text[160];
    std::snprintf(text, sizeof text, "%gx%g mm, %s %g mm, speed %g, density %d, tear %s, offset %g mm", media.width_mm,
                  media.height_mm, media.sensor.c_str(), media.gap_mm, media.speed, media.density,
                  media.tear ? "on" : "off", media.offset_mm);
    return text;
}

// Each hint brings its own "; " in front, so the result can be appended to a log line as it is,
// also when it is empty.
std::string PrinterState::hints() const {
    std::string out;
    if (!missing.empty()) out += "; " + missing_text();
    if (latin1_guessed)
        out += "; text bytes above 0x7F read as Latin-1: no CODEPAGE said otherwise (CODEPAGE UTF-8, or 936 for GBK)";
    return out;
}

VirtualPrinter::VirtualPrinter(const Options &options) : impl_(new PrinterState(options)) {
    PrinterState &p = *impl_;
    // The options are put in range before resize at the end works out the canvas from the
    // resolution. A resolution out of range falls back to 203 instead of failing.
    if (p.options.dpi < kMinDpi || p.options.dpi > kMaxDpi) p.options.dpi = 203;
    p.options.status &= 0xFF;
    p.options.print_ms = std::max(p.options.print_ms, 0);
    if (p.options.serial.size() > kMaxSerial) p.options.serial.resize(kMaxSerial);
    std::error_code ec;
    const std::string &out = p.options.out_dir;
    // The folder is named in the tool's text, UTF-8 on Windows.
    const std::filesystem::path folder = std::filesystem::u8path(out);
    p.dir = std::filesystem::absolute(folder, ec).lexically_normal().u8string();
    // Every failure is told in the system's own words, from the step that
    // failed: making the folder, opening it, or writing in it.
    if (!p.fonts.missing().empty()) {
        // A failure is kept in error and the object is still built; print then refuses to write
        // while error is set. With fonts missing, the folder is not even created.
        p.error = p.fonts.missing();
    } else if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec) && ec) {
        p.error = "cannot make folder " + out + ": " + ec.message();
    } else {
        bool writing = false;
        const std::string why = p.folder.open(out, &writing);
        if (!why.empty()) p.error = (writing ? "cannot write in folder " : "cannot use folder ") + out + ": " + why;
    }
    p.resize();
}

void VirtualPrinter::announce(const std::string &how) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    PrinterState &p = *impl_;
    p.log("ready: " + std::to_string(p.options.dpi) + " dpi, status " + std::to_string(p.options.status) +
          ", serial \"" + p.options.serial + "\", writing to " + p.dir + (how.empty() ? "" : ", " + how));
}

// Sets the atomic flag without the mutex, because feed holds the mutex for as long as a PRINT is
// writing images. Waiting for it here would delay the stop until the printing was over.
void VirtualPrinter::interrupt() { impl_->interrupted = true; }

bool VirtualPrinter::interrupted() const { return impl_->interrupted; }

VirtualPrinter::~VirtualPrinter() = default;

std::string VirtualPrinter::error() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->error;
}

std::string VirtualPrinter::out_dir() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->dir;
}

// Only the counters of the connection start afresh. The media settings and the canvas carry over
// from the connection before.
void VirtualPrinter::begin_connection(const std::string &peer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    PrinterState &p = *impl_;
    ++p.connection;
    p.peer = peer;
    p.bytes = 0;
    p.log("connection " + std::to_string(p.connection) + " from " + peer);
}

// Reports what the sender left unfinished, then resets the framing so that the next connection
// starts at the beginning of a line. Otherwise its first bytes would be taken as the rest of a cut
// line or of raster data.
void VirtualPrinter::end_connection() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        PrinterState &p = *impl_;
        std::string cut;
        if (p.in_raster) {
            cut = "BITMAP cut off after " + std::to_string(p.raster_done) + " of " + std::to_string(p.raster_total) +
                  " raster bytes";
        } else if (!p.line.empty() || p.overlong) {
            cut = "line cut off: \"" + shown(p.line) + "\"";
        }
        // Added before ignored_text is called below, so the cut shows up in the closing line of
        // the log.
        if (!cut.empty()) p.note_ignored(cut);
        std::string text =
            "connection " + std::to_string(p.connection) + " closed after " + std::to_string(p.bytes) + " bytes";
        if (!p.arrived.empty()) text += "; since the last label: " + p.tally();
        if (p.drawn_unprinted()) text += "; no PRINT came after the drawing, so it was not written as a label";
        if (!p.ignored.empty()) text += "; ignored: " + p.ignored_text();
        p.log(text);
        p.arrived.clear();
        p.clear_ignored();
        p.line.clear();
        p.overlong = false;
        p.in_raster = false;
        ++p.closed;
    }
    // The block above has released the mutex, so a woken waiter can take it at once. No wakeup is
    // lost, since closed was changed under the mutex that wait_closed checks it with.
    impl_->closed_cv.notify_all();
}

void VirtualPrinter::note(const std::string &text) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log("connection " + std::to_string(impl_->connection) + ": " + text);
}

// Calls may split the stream anywhere: a line or raster block begun in one call goes on in the
// next, its progress kept in PrinterState. Answers are appended to reply, so the caller clears it.
// Bytes that come after an interrupt are counted but not handled.
void VirtualPrinter::feed(const void *data, size_t size, std::string &reply) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    PrinterState &p = *impl_;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    p.bytes += size;
    if (p.interrupted) return;
    size_t i = 0;
    while (i < size) {
        if (p.in_raster) {
            const uint64_t want = p.raster_total - p.raster_done;
            // Takes no more than the raster still lacks, so with 10 bytes wanted and 25 at hand,
            // 10 go to the raster and 15 are framed as lines. raster_bytes has to end in_raster
            // when the last byte is in, or n would stay 0 and the loop would not end.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, size - i));
            p.raster_bytes(bytes + i, n);
            i += n;
            continue;
        }
        p.feed_byte(bytes[i++], reply);
    }
}

void PrinterState::feed_byte(unsigned char c, std::string &reply) {
    if (c == '\n') {
        std::string text;
        // The swap leaves line empty before the command runs, ready for the next one.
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
        // The request is taken out of the line, so a command it interrupted goes on whole: TE, the
        // request, then XT still gives TEXT.
        line.resize(line.size() - 3);
        reply += static_cast<char>(status_byte());
        ++arrived["ESC!?"];
        return;
    }
    // Keeps 64 bytes for the log note and drops the rest up to the newline, so a sender without
    // newlines cannot make line grow on.
    if (line.size() > kMaxLine) {
        overlong = true;
        line.resize(64);
    }
}

// A status_source that returns true overrides the fixed status. It is called with the mutex held,
// so it must not call back into a VirtualPrinter method that locks. The printing bit is added on
// top of either.
unsigned char PrinterState::status_byte() const {
    int status = options.status;
    if (int now = 0; options.status_source && options.status_source(now)) status = now;
    status &= 0xFF;
    if (std::chrono::steady_clock::now() < printing_until) status |= MOZE_STATUS_PRINTING;
    return static_cast<unsigned char>(status);
}

// Writes the current canvas as one PNG per image and leaves the canvas as it is, so another PRINT
// repeats the label. Returns false only when the printer has an error; a stop or a failed write is
// logged and still returns true. With both factors within kMaxCoordinate the product is at most
// 10^18, which fits int64_t.
bool PrinterState::print(int64_t sets, int64_t copies, std::string &why) {
    const int64_t wanted = sets * copies;
    const int64_t count = std::min<int64_t>(wanted, std::max<int64_t>(options.max_images_per_print, 0));
    if (!error.empty()) {
        why = error;
        return false;
    }
    ++arrived["PRINT"];
    // Taken once before the loop, so the images of one PRINT share the same summary.
    std::string summary = tally();
    std::string skipped = ignored_text();
    const std::string what = "PRINT " + std::to_string(sets) + "," + std::to_string(copies) + ": ";
    bool stopped = false;
    const int64_t before = media.labels;
    for (int64_t i = 0; i < count && !stopped; ++i) {
        if ((stopped = interrupted)) {
            log(what + "stopped after " + std::to_string(i) + " of " + std::to_string(wanted) + " images");
            break;
        }
        char name[32];
        std::snprintf(name, sizeof name, "label-%06lld.png", static_cast<long long>(media.labels + 1));
        // This local hides the member of the same name, which holds the framed input and must not
        // be touched here.
        std::string line = "label " + std::to_string(media.labels + 1) + ": " + name + " " +
                           std::to_string(canvas.width()) + "x" + std::to_string(canvas.height()) + " dots";
        std::string failed;
        if (std::FILE *file = folder.create(name, &failed)) {
            failed = canvas.write_png(file);
            // Buffered data may reach the disk only in fclose, so its result counts too; an
            // earlier error text is kept.
            if (std::fclose(file) != 0 && failed.empty()) failed = "write failed";
        }
        if (!failed.empty()) {
            log(line + ": not written: " + failed);
            write_failures.push_back(dir + "/" + name + ": " + failed);
            break;
        }
        // Counted after the file is written, so a failed image uses up no number and the next try
        // gets the same name.
        ++media.labels;
        files.push_back(dir + "/" + name);
        printed.push_back(PrintedLabel{files.back(), symbols});
        line += "; arrived: " + summary;
        if (!skipped.empty()) line += "; ignored: " + skipped;
        line += hints();
        log(line);
        log("media of label " + std::to_string(media.labels) + ": " + media_text());
    }
    if (options.print_ms > 0 && media.labels > before) {
        const auto now = std::chrono::steady_clock::now();
        // Time is added to the end of earlier printing, not just to now: at 500 ms per label, two
        // labels sent while 300 ms remain keep the printer busy for 1300 ms.
        printing_until =
            std::max(now, printing_until) + std::chrono::milliseconds(options.print_ms) * (media.labels - before);
    }
    if (!stopped && count < wanted)
        log(what + std::to_string(wanted - count) + " images not written (at most " +
            std::to_string(options.max_images_per_print) + " per PRINT)");
    arrived.clear();
    clear_ignored();
    return true;
}

void VirtualPrinter::set_status(int status) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->options.status = status & 0xFF;
}

// Refuses a serial that is too long, where the constructor cuts it. The old serial stays in use
// after a refusal.
bool VirtualPrinter::set_serial(const std::string &serial) {
    if (serial.size() > kMaxSerial || serial.find('\0') != std::string::npos) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->options.serial = serial;
    return true;
}

// The return value is copied before the lock is released, here and in the getters below, so the
// caller's copy does not change with later input.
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

std::vector<std::string> VirtualPrinter::write_failures() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->write_failures;
}

std::vector<std::string> VirtualPrinter::log() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log_lines;
}

int VirtualPrinter::connections_closed() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->closed;
}

// count is the total since the printer was made, not the number still to come, so it returns true
// at once if that many have closed already. The wait gives up the mutex, which lets feed and
// end_connection go on; false means the time ran out.
bool VirtualPrinter::wait_closed(int count, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->closed_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                     [&] { return impl_->closed >= count; });
}

}  // namespace moze_vp
