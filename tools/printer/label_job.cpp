// A job's pages as labels: each page gathered as grey, fitted to the label,
// and sent as SIZE/GAP, CLS, BITMAP and PRINT through one SDK handle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "printer/label_link.h"
#include "printer/label_picture.h"
#include "printer/printer_state.h"
#include "printer/status_reasons.h"

namespace moze_pa {

namespace {

// PAPPL gives media sizes in hundredths of a millimetre and speeds in hundredths of a millimetre
// per second, so this one divisor turns both into inches.
constexpr int kHundredthsPerInch = 2540;

// What one job keeps between its callbacks. start_label_job allocates it and hangs it on the job,
// end_label_job deletes it, and state->port_lock stays held for as long as it is attached. layout
// and page are filled anew for each page.
struct LabelJob {
    PrinterState *state = nullptr;
    std::unique_ptr<LabelLink> link;
    LinkEvents events;
    RasterLayout layout;
    GreyPage page;
};

// Null for a job whose start was refused as a repeat, and after end_label_job; each page and end
// callback tests for that before using the result.
LabelJob *job_of(pappl_job_t *job) { return static_cast<LabelJob *>(papplJobGetData(job)); }

pappl_supply_t supply(const char *description, pappl_supply_type_t type, bool empty) {
    pappl_supply_t s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.description, sizeof s.description, "%s", description);
    s.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
    s.is_consumed = true;
    s.level = empty ? 0 : -1;  // the byte tells empty, not how much is left
    s.type = type;
    return s;
}

// The status byte as printer-state-reasons and as the two supplies it knows.
void report_status(pappl_printer_t *printer, int status) {
    const pappl_preason_t reasons = reasons_from_status(status);
    // The third argument clears the status reasons this byte does not report, so a closed cover or
    // a refilled roll disappears from the list. Reasons outside kStatusReasons are left as they
    // were.
    papplPrinterSetReasons(printer, reasons, kStatusReasons & ~reasons);
    pappl_supply_t supplies[] = {
        supply("Labels", PAPPL_SUPPLY_TYPE_OTHER, reasons & PAPPL_PREASON_MEDIA_EMPTY),
        supply("Ribbon", PAPPL_SUPPLY_TYPE_INK_RIBBON, reasons & PAPPL_PREASON_MARKER_SUPPLY_EMPTY),
    };
    papplPrinterSetSupplies(printer, 2, supplies);
}

void note_status(pappl_printer_t *printer, int status) {
    // No answer is not a fault: many ports cannot read.
    if (status >= 0) report_status(printer, status);
}

int clamp(int value, int low, int high) { return std::max(low, std::min(high, value)); }

// Rounds to the nearest millimetre, so a 2 inch side (5080) becomes 51 and a 1 inch side (2540)
// becomes 25.
int mm_of(int hundredths) { return static_cast<int>(std::lround(hundredths / 100.0)); }

// Rounds to the nearest dot: 4 inches (10160) at 203 dpi gives 10160 * 203 / 2540 = 812 dots.
int dots_of(int hundredths, int dpi) {
    return static_cast<int>(std::lround(static_cast<double>(hundredths) * dpi / kHundredthsPerInch));
}

// One of our own options: the job's value, else the printer's default
// (PAPPL 1.3 hands the driver only the values a job gave). False when
// neither is there.
bool vendor_value(pappl_job_t *job, const pappl_pr_options_t *options, const char *name, std::string &value) {
    if (const char *v = cupsGetOption(name, options->num_vendor, options->vendor)) {
        value = v;
        return true;
    }
    ipp_t *attrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
    const std::string default_name = std::string(name) + "-default";
    // IPP_TAG_ZERO matches an attribute of any type, and ippAttributeString below writes numbers
    // and keywords alike as text, so callers parse one form whichever source the value came from.
    ipp_attribute_t *attr = ippFindAttribute(attrs, default_name.c_str(), IPP_TAG_ZERO);
    char text[256] = {0};
    if (attr) ippAttributeString(attr, text, sizeof text);
    // The attribute belongs to attrs, so its text has to be taken out before this.
    ippDelete(attrs);
    value = text;
    return attr != nullptr;
}

// Photo content selects diffusion before the vendor option is even looked at. Otherwise the option
// decides, and a missing or unknown value leaves threshold in place because parse_conversion does
// not touch its output when it fails.
Conversion conversion_for(pappl_job_t *job, const pappl_pr_options_t *options) {
    if (options->print_content_optimize == PAPPL_CONTENT_PHOTO) return Conversion::diffusion;
    Conversion conversion = Conversion::threshold;
    if (std::string v; vendor_value(job, options, kConversionAttr, v)) parse_conversion(v, conversion);
    return conversion;
}

// print-darkness (-100 to 100) moves the printer's darkness (0 to 100);
// DENSITY takes 0 to 15.
int density_for(const pappl_pr_options_t *options) {
    // The sum is clamped before scaling, so an extreme job value cannot leave the 0 to 15 range. A
    // configured 50 with a job's +20 gives 70, then (70 * 15 + 50) / 100 = 11; the 50 rounds to
    // nearest.
    const int darkness = clamp(options->darkness_configured + options->print_darkness, 0, 100);
    return (darkness * 15 + 50) / 100;
}

// Turns PAPPL's speed into whole inches per second from 1 to 7, with 4 when the job names none.
// Half an inch is added to round: 7620 gives (7620 + 1270) / 2540 = 3.
int speed_for(const pappl_pr_options_t *options) {
    if (options->print_speed <= 0) return 4;
    return clamp((options->print_speed + kHundredthsPerInch / 2) / kHundredthsPerInch, 1, 7);
}

// Reports a non-zero code in both the log and the job's message, and returns true so that the
// caller can stop in the same statement.
bool fails(pappl_job_t *job, const char *what, int rc) {
    if (rc == 0) return false;
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s failed: %s", what, describe_code(rc).c_str());
    papplJobSetMessage(job, "%s failed: %s", what, describe_code(rc).c_str());
    return true;
}


}  // namespace

// Lets one thread print a job id. The first claim records the thread in job_owners and the id in
// running_jobs. A claim from another thread waits until the id has left running_jobs and then gets
// false, so the second start returns only after the labels are done.
bool claim_job(PrinterState *state, int id) {
    std::unique_lock<std::mutex> hold(state->jobs_lock);
    const auto found = state->job_owners.find(id);
    if (found == state->job_owners.end()) {
        state->job_owners.emplace(id, std::this_thread::get_id());
        state->running_jobs.insert(id);
        return true;
    }
    if (found->second == std::this_thread::get_id()) return true;
    // The wait gives up jobs_lock while it sleeps, which release_job needs to erase the id. The
    // predicate also covers a job that ended before the wait began.
    state->job_ended.wait(hold, [&] { return state->running_jobs.count(id) == 0; });
    return false;
}

// Only running_jobs forgets the id. Its job_owners entry stays, so another thread that claims the
// job after it ended is still refused rather than printing it again.
void release_job(PrinterState *state, int id) {
    {
        std::lock_guard<std::mutex> hold(state->jobs_lock);
        state->running_jobs.erase(id);
    }
    // Waiters for different job ids share this condition, so all of them wake and each checks its
    // own id.
    state->job_ended.notify_all();
}

// The driver data is copied out, but its extension pointer leads to the one PrinterState that the
// printer's jobs and status updates share.
PrinterState *state_of(pappl_printer_t *printer) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    return static_cast<PrinterState *>(data.extension);
}

// Claims the job, attaches its LabelJob, takes the port and connects, in that order. connect keeps
// trying while the printer is away, so this callback can block until the printer answers or the
// job is stopped.
bool start_label_job(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *) {
    pappl_printer_t *printer = papplJobGetPrinter(job);
    PrinterState *state = state_of(printer);
    if (!claim_job(state, papplJobGetID(job))) {
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Started again; printed once already.");
        return true;  // every later callback finds no job data and does nothing
    }
    auto *lj = new LabelJob;
    lj->state = state;
    papplJobSetData(job, lj);
    // Held across callbacks until end_label_job, hence no scoped guard. A std::mutex must be
    // unlocked by the thread that locked it, so the start and end of a job have to run on the same
    // thread.
    lj->state->port_lock.lock();
    lj->link = std::make_unique<LabelLink>(lj->state->model->model, lj->state->setting, lj->state->app->retry_ms);
    // LabelLink polls this while it waits. Without it a canceled job or a system shutdown would
    // hang on a printer that stays away.
    lj->events.stop = [job, printer] {
        return papplJobIsCanceled(job) || papplSystemIsShutdown(papplPrinterGetSystem(printer));
    };
    // Shows the job as waiting and the printer as offline; reachable below undoes both once a
    // connect or a resend succeeds.
    lj->events.waiting = [job, printer](const std::string &why) {
        papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
        papplJobSetMessage(job, "Waiting for the printer: %s.", why.c_str());
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Waiting for the printer: %s.", why.c_str());
    };
    lj->events.status = [printer](int status) { note_status(printer, status); };
    lj->events.reachable = [job, printer] {
        papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
        papplJobSetMessage(job, "Printing.");
    };
    if (!fails(job, "Opening the printer", lj->link->connect(lj->events))) return true;
    // PAPPL ends a job whose start failed without the end callback.
    end_label_job(job, nullptr, nullptr);
    return false;
}

// Checks the page header and prepares an empty page for write_label_line to fill. A refused page
// leaves its reason in the job's message and returns false.
bool start_label_page(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned) {
    LabelJob *lj = job_of(job);
    if (lj == nullptr) return true;
    const cups_page_header2_t &h = options->header;
    lj->layout.width = static_cast<int>(h.cupsWidth);
    lj->layout.height = static_cast<int>(h.cupsHeight);
    lj->layout.bits_per_pixel = static_cast<int>(h.cupsBitsPerPixel);
    // In the K colour space a high value is ink; in the others it is taken as light. store_line
    // inverts by this flag, so getting it wrong prints a negative.
    lj->layout.ink_is_high = h.cupsColorSpace == CUPS_CSPACE_K;
    std::string error = check_layout(lj->layout);
    const int dpi = lj->state->model->dpi;
    // Raster pixels become printer dots one to one, so another resolution would print the label at
    // the wrong size. Both axes have to match the model.
    if (error.empty() && (static_cast<int>(h.HWResolution[0]) != dpi || static_cast<int>(h.HWResolution[1]) != dpi))
        error = "the page is rasterized at " + std::to_string(h.HWResolution[0]) + "x" +
                std::to_string(h.HWResolution[1]) + " dpi; the printer prints " + std::to_string(dpi) + " dpi";
    if (!error.empty()) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", error.c_str());
        papplJobSetMessage(job, "%s.", error.c_str());
        return false;
    }
    lj->page.width = lj->layout.width;
    lj->page.height = lj->layout.height;
    // One byte a pixel, starting white, so that lines which never arrive print as blank paper.
    lj->page.pixels.assign(static_cast<std::size_t>(lj->page.width) * lj->page.height, 255);
    return true;
}

bool write_label_line(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned y, const unsigned char *line) {
    LabelJob *lj = job_of(job);
    if (lj == nullptr) return true;
    store_line(lj->layout, static_cast<int>(y), line, lj->page);
    return true;
}

// Sends the whole page in one go; until here its lines were only gathered in memory. The page is
// fitted first, then the settings are worked out, then the commands are sent in order, and the
// first one that fails ends the page with false.
bool end_label_page(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned) {
    LabelJob *lj = job_of(job);
    if (lj == nullptr) return true;
    pappl_printer_t *printer = papplJobGetPrinter(job);
    const LabelModel &model = *lj->state->model;
    const pappl_media_col_t &media = options->media;
    // The print head may be narrower than the media, so the smaller width limits the page.
    const int label_width = std::min(model.print_width, dots_of(media.size_width, model.dpi));
    const int label_height = dots_of(media.size_length, model.dpi);
    const bool scale = (options->print_scaling & (PAPPL_SCALING_FIT | PAPPL_SCALING_AUTO_FIT)) != 0;
    std::string error;
    if (!fit_page(lj->page, label_width, label_height, scale, error)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", error.c_str());
        papplJobSetMessage(job, "%s.", error.c_str());
        return false;
    }

    // The tear mode and tear offset are printer settings rather than job options, so they come
    // from the driver data.
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    const bool gap = media.tracking != PAPPL_MEDIA_TRACKING_MARK;
    int gap_mm = kDefaultGapMm;
    std::string value;
    // atoi turns text without a leading number into 0, and the clamp keeps the rest within what
    // the option allows.
    if (vendor_value(job, options, kGapAttr, value)) gap_mm = clamp(std::atoi(value.c_str()), 0, kMaxGapMm);
    // Has to follow the option: continuous media has no gap, whatever the job or the printer's
    // default says.
    if (media.tracking == PAPPL_MEDIA_TRACKING_CONTINUOUS) gap_mm = 0;
    const int width_mm = mm_of(media.size_width), length_mm = mm_of(media.size_length);
    const int speed = speed_for(options), density = density_for(options);
    const bool tear = data.mode_configured != PAPPL_LABEL_MODE_APPLICATOR;
    int offset_mm = mm_of(data.tear_offset_configured);
    // The job's or the printer's own offset option overrides the configured tear offset taken
    // above.
    if (vendor_value(job, options, kOffsetAttr, value))
        offset_mm = clamp(std::atoi(value.c_str()), -kMaxOffsetMm, kMaxOffsetMm);
    const Conversion conversion = conversion_for(job, options);
    // Centres a page narrower than the label: 600 dots on an 800 dot label start at x 100. The
    // page always starts at the top, y 0.
    const int x = std::max(0, (label_width - lj->page.width) / 2);
    // A raster document leaves its copies to the printer; PAPPL repeats the
    // pages of the pictures it renders itself.
    const char *format = papplJobGetFormat(job);
    const bool raster = format && (!std::strcmp(format, "image/pwg-raster") || !std::strcmp(format, "image/urf"));
    const int copies = raster ? std::max(1, options->copies) : 1;
    const GreyPage &page = lj->page;

    LabelLink &link = *lj->link;
    const LinkEvents &ev = lj->events;
    // The size is set before the buffer is cleared, the buffer is cleared before the picture goes
    // in, and PRINT comes last. Without CLS the previous page's picture could show through. run
    // returns 0 only once a command's bytes are out, so the order holds even when the printer goes
    // away in between.
    if (fails(
            job, "SIZE/GAP",
            link.run(
                [&](Printer *h) { return KVAD_Setup(h, width_mm, length_mm, speed, density, gap ? 1 : 0, gap_mm, 0); },
                ev)))
        return false;
    if (fails(job, "SET TEAR", link.run([&](Printer *h) { return KVAD_SetTear(h, tear ? 1 : 0); }, ev))) return false;
    if (fails(job, "OFFSET", link.run([&](Printer *h) { return KVAD_Offset(h, offset_mm); }, ev))) return false;
    if (fails(job, "CLS", link.run([&](Printer *h) { return KVAD_ClearBuffer(h); }, ev))) return false;
    if (fails(job, "BITMAP", link.run([&](Printer *h) { return put_page_picture(h, x, 0, page, conversion); }, ev)))
        return false;
    // The printer repeats the label from its buffer, so the picture is sent once however many
    // copies are asked for.
    if (fails(job, "PRINT", link.run([&](Printer *h) { return KVAD_Print(h, 1, copies); }, ev))) return false;
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Label %dx%d mm, page %dx%d dots at x %d, %s, %d cop%s.", width_mm, length_mm,
                page.width, page.height, x, conversion_name(conversion), copies, copies == 1 ? "y" : "ies");
    return true;
}

// Undoes start_label_job, and is also called by it when connecting failed. The link goes first, so
// the port is closed before port_lock lets a status query or the next job open it. The job is
// released after that, and lj is deleted last because its state is still needed.
bool end_label_job(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *) {
    LabelJob *lj = job_of(job);
    if (lj == nullptr) return true;
    lj->link.reset();
    lj->state->port_lock.unlock();
    papplJobSetData(job, nullptr);
    release_job(lj->state, papplJobGetID(job));
    delete lj;
    return true;
}

// Reads the status between jobs over a port of its own. It only tries the lock, because waiting
// would block this callback for the whole length of a print job.
bool update_printer_status(pappl_printer_t *printer) {
    PrinterState *state = state_of(printer);
    if (state == nullptr) return false;
    // A job holds the port; it reports the status itself.
    std::unique_lock<std::mutex> hold(state->port_lock, std::try_to_lock);
    if (!hold.owns_lock()) return true;
    int status = 0;
    const int rc = query_status(state->model->model, state->setting, status);
    if (rc == 0) {
        report_status(printer, status);
    } else if (rc == MOZE_ERR_READ_TIMEOUT || rc == MOZE_ERR_READ_FAILED) {
        // Reached but silent: the port cannot tell.
        papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, kStatusReasons);
    } else {
        // Any other failure, such as a port that does not open, counts as offline. The remaining
        // status reasons are cleared because nothing confirms them any more.
        papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, kStatusReasons & ~PAPPL_PREASON_OFFLINE);
    }
    return true;
}

}  // namespace moze_pa
