/*
 * Keeps one SDK handle and its port working through a print job, and offers one-off calls on a
 * port of their own. connect creates the handle and tries until the port opens and the status
 * allows printing; run then issues each command on that handle. Both wait in pause between tries,
 * which reports the reason and watches for a stop. open_ records whether the port is open and has
 * to change with every open and close, since the loops decide by it whether to open again.
 */
#include "printer/label_link.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "printer/device_uri.h"
#include "printer/status_reasons.h"

namespace moze_pa {

namespace {

// A printer answers the status request within its read timeout; anything
// else (no byte, a port that cannot read) leaves its state unknown, not bad.
bool status_unknown(int rc) { return rc != 0; }

std::string hex_byte(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

}  // namespace

// rfind with position 0 matches the prefix only at the very start; what follows it is the queue
// name.
int open_setting(Printer *handle, const std::string &setting) {
    if (setting.rfind(kQueuePrefix, 0) == 0) return DriverPortOpen(handle, setting.c_str() + std::strlen(kQueuePrefix));
    return PortOpen(handle, setting.c_str());
}

// The buffer starts empty, so a code for which no words are written comes out as the bare number.
std::string describe_code(int code) {
    char text[256] = {0};
    FormatError(code, MOZE_LANG_ENGLISH, text, 0, sizeof text);
    return std::to_string(code) + (text[0] ? std::string(": ") + text : std::string());
}

LabelLink::LabelLink(std::string model, std::string setting, int retry_ms)
    : model_(std::move(model)), setting_(std::move(setting)), retry_ms_(retry_ms) {}

LabelLink::~LabelLink() { disconnect(); }

// Closes the port before destroying the handle it belongs to. Clearing handle_ makes a second
// call, such as the destructor's, do nothing.
void LabelLink::disconnect() {
    if (handle_ == nullptr) return;
    if (open_) PortClose(handle_);
    PrinterDestroy(handle_);
    handle_ = nullptr;
    open_ = false;
}

// Sets open_ from the result and fills why only on failure.
bool LabelLink::open_port(std::string &why) {
    const int rc = open_setting(handle_, setting_);
    open_ = rc == 0;
    if (!open_) why = "the port " + setting_ + " does not open (" + describe_code(rc) + ")";
    return open_;
}

// Waits one retry interval in short steps so a cancel is seen at once.
bool LabelLink::pause(const LinkEvents &events, const std::string &why) {
    if (events.waiting) events.waiting(why);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(retry_ms_);
    // With a retry of 2000 ms the stop is asked about every 20 ms rather than once at the end.
    while (std::chrono::steady_clock::now() < until) {
        if (events.stop && events.stop()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asks once more, which catches a stop during the last step or with a retry time of zero.
    return !(events.stop && events.stop());
}

// The handle is made once and kept across tries; a failure to make it returns at once, since
// waiting would not help. The loop has no limit of its own: it ends when the printer is ready or
// when a stop yields MOZE_ERR_NOT_OPEN.
int LabelLink::connect(const LinkEvents &events) {
    if (handle_ == nullptr) {
        const int rc = PrinterCreator(&handle_, model_.c_str());
        if (rc != 0) return rc;
    }
    for (;;) {
        std::string why;
        if (open_ || open_port(why)) {
            int status = 0;
            const int rc = KVAD_GetPrinterStatus(handle_, &status);
            if (events.status) events.status(status_unknown(rc) ? -1 : status);
            // A printer that gives no status is taken as ready, or ports that cannot read would
            // never print.
            if (status_unknown(rc) || !status_blocks_printing(status)) {
                if (events.reachable) events.reachable();
                return 0;
            }
            char words[256] = {0};
            FormatStatus(status, MOZE_LANG_ENGLISH, words, sizeof words);
            why = "the printer reports " + hex_byte(status) + " (" + words + ")";
            // The next round opens the port afresh and reads a new status. open_ has to be cleared
            // too, or that round would query a closed port.
            PortClose(handle_);
            open_ = false;
        }
        if (!pause(events, why)) return MOZE_ERR_NOT_OPEN;
    }
}

// Calls the command once only. The loop below sends what is left in the handle's queue and never
// builds the command again, which would queue its bytes twice.
int LabelLink::run(const std::function<int(Printer *)> &command, const LinkEvents &events) {
    int rc = command(handle_);
    if (rc == 0) return 0;
    int pending = 0;
    GetPendingBytes(handle_, &pending);
    // A refused argument or picture queues nothing: the command failed.
    if (pending == 0 || rc == MOZE_ERR_PARAMETER) return rc;
    for (;;) {
        if (!pause(events, "sending to " + setting_ + " failed (" + describe_code(rc) + "), " +
                               std::to_string(pending) + " bytes wait"))
            return rc;
        std::string why;
        // On the first round the port is usually still open, so the rest goes over the same
        // connection; it is opened again only after a resend has failed and closed it.
        if (!open_ && !open_port(why)) {
            rc = MOZE_ERR_NOT_OPEN;
            continue;
        }
        rc = SendPending(handle_);
        if (rc == 0) {
            if (events.reachable) events.reachable();
            return 0;
        }
        // Read again so that the next waiting message tells how much is still queued.
        GetPendingBytes(handle_, &pending);
        // Open again before the next try: a port that failed may hold a
        // broken connection.
        PortClose(handle_);
        open_ = false;
    }
}

// The port is closed only if it opened, but the handle is destroyed either way. It shares nothing
// with a LabelLink, so callers must keep it off a port that a job is using.
int with_own_port(const std::string &model, const std::string &setting, const std::function<int(Printer *)> &call) {
    Printer *handle = nullptr;
    int rc = PrinterCreator(&handle, model.c_str());
    if (rc != 0) return rc;
    rc = open_setting(handle, setting);
    if (rc == 0) {
        rc = call(handle);
        PortClose(handle);
    }
    PrinterDestroy(handle);
    return rc;
}

// Callers must check the code first: status is not written when the port does not open.
int query_status(const std::string &model, const std::string &setting, int &status) {
    return with_own_port(model, setting, [&status](Printer *handle) { return KVAD_GetPrinterStatus(handle, &status); });
}

}  // namespace moze_pa
