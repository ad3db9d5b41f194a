// The virtual printer: takes the byte stream of the label language, keeps
// the printer state the commands set, draws the label image and writes one
// PNG per printed label into its output folder, with a log line per label.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vprinter/canvas.h"
#include "vprinter/fonts.h"
#include "vprinter/symbols.h"

namespace moze_vp {

struct Options {
    std::string out_dir = "labels";
    int dpi = 203;                      // kMinDpi to kMaxDpi
    int status = 0;                     // the byte that answers ESC ! ?
    int print_ms = 0;                   // each printed label sets the PRINTING bit this long
    std::string serial = "VP00000001";  // at most kMaxSerial characters
    std::string font_dir = kFontDir;
    std::string fallback_font = kFallbackFont;  // for characters the DejaVu fonts lack
    int64_t max_images_per_print = 100;         // PRINT m,n writes at most this many files
    bool log_to_stderr = false;                 // echo every log line
    // Asked at each status request while the printer runs; when it gives a
    // byte, that byte answers instead of `status`.
    std::function<bool(int &status)> status_source;
};

constexpr int kMinDpi = 100, kMaxDpi = 600;
constexpr size_t kMaxSerial = 30;  // leading byte + 30 + zero byte = the 32 bytes a query reads
constexpr unsigned char kSerialLead = 0x02;
constexpr size_t kMaxLine = 256 * 1024;  // longer lines are dropped
constexpr int kMaxWidthDots = 4096;
constexpr int kMaxHeightDots = 8192;

struct MediaState {
    double width_mm = 100, height_mm = 60;
    int width_dots = 0, height_dots = 0;
    std::string sensor = "GAP";  // GAP or BLINE
    double gap_mm = 3, gap_offset_mm = 0;
    double speed = 4;
    int density = 8;
    int direction = 0, mirror = 0;
    double offset_mm = 0;
    std::string codepage = "437";
    bool tear = true, ribbon = false;
    int64_t home = 0, formfeed = 0, selftest = 0, learn = 0, feed_dots = 0;
    int64_t labels = 0;  // label images written
};

// A label image written by PRINT, with the symbols drawn on it.
struct PrintedLabel {
    std::string file;
    std::vector<SymbolRecord> symbols;
};

struct PrinterState;

class VirtualPrinter {
public:
    explicit VirtualPrinter(const Options &options);
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter &) = delete;
    VirtualPrinter &operator=(const VirtualPrinter &) = delete;

    // Empty when the printer can write its folder and open its fonts, else
    // why not, in the system's words.
    std::string error() const;
    std::string out_dir() const;
    // Logs the "ready" line, with `how` it takes its input; call it once
    // every other check has passed.
    void announce(const std::string &how);
    // Stops at the next safe point: no image is begun after this, and bytes
    // that arrive are dropped. Safe from a signal handler.
    void interrupt();
    bool interrupted() const;

    // A sender connects, sends bytes (answers to queries are appended to
    // `reply`), and goes away; whatever was cut off is logged and dropped.
    void begin_connection(const std::string &peer);
    void feed(const void *data, size_t size, std::string &reply);
    void end_connection();
    // A line for the log about the current connection.
    void note(const std::string &text);

    void set_status(int status);
    bool set_serial(const std::string &serial);

    // Copies of the state, safe to take while a sender is connected.
    MediaState media() const;
    Canvas image() const;
    std::vector<SymbolRecord> symbols() const;        // drawn since the last CLS
    std::vector<std::string> files() const;           // label images written, full paths
    std::vector<PrintedLabel> printed() const;        // the same, with their symbols
    std::vector<std::string> log() const;             // every log line so far
    std::vector<std::string> write_failures() const;  // "PATH: reason" of each label image not written
    int connections_closed() const;
    // Waits until `count` connections have ended; false after the timeout.
    bool wait_closed(int count, int timeout_ms) const;

private:
    std::unique_ptr<PrinterState> impl_;
};

}  // namespace moze_vp
