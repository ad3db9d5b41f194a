// What the application keeps for each printer beside PAPPL's own data
// (the driver data's extension).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "printer/label_driver.h"
#include "printer/label_models.h"

namespace moze_pa {

struct PrinterState {
    const LabelModel *model = nullptr;
    std::string setting;  // the SDK port setting
    const AppSettings *app = nullptr;
    std::vector<std::string> media;  // the strings PAPPL's media list points at
    std::mutex port_lock;            // one user of the port at a time: a job or a status query
    // PAPPL 1.3 can start a second thread for a job that is already being
    // printed (two job checks before the first thread marks it). The thread
    // that claims the job first prints it; any other waits for it and
    // prints nothing, and does not touch the job's file either.
    std::mutex jobs_lock;
    std::condition_variable job_ended;
    std::map<int, std::thread::id> job_owners;
    std::set<int> running_jobs;
};

// True on the thread that prints the job (again true there); false on any
// other, once the printing thread has released it.
bool claim_job(PrinterState *state, int id);
void release_job(PrinterState *state, int id);

// The job callbacks, the status callback, and the pictures' filter.
bool start_label_job(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);
bool start_label_page(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned page);
bool write_label_line(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned y,
                      const unsigned char *line);
bool end_label_page(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned page);
bool end_label_job(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);
bool update_printer_status(pappl_printer_t *printer);
void identify_printer(pappl_printer_t *printer, pappl_identify_actions_t actions, const char *message);
bool print_picture_file(pappl_job_t *job, pappl_device_t *device, void *data);
void register_picture_filters(pappl_system_t *system);

// The format PAPPL is told the driver takes. PNG and JPEG files reach
// print_picture_file through it (PAPPL looks for a filter to the driver's
// format first); rasters stream to the job callbacks.
constexpr const char *kDriverFormat = "image/png";

// The vendor attributes of the conversion, the gap and the tear-off offset
// (mm, OFFSET), and their defaults. The offset is ours because PAPPL 1.3
// refuses every Set-Printer-Attributes of its label-tear-offset-configured.
constexpr const char *kConversionAttr = "label-conversion";
constexpr const char *kGapAttr = "label-gap";
constexpr int kDefaultGapMm = 3, kMaxGapMm = 20;
constexpr const char *kOffsetAttr = "label-offset";
constexpr int kMaxOffsetMm = 15;

PrinterState *state_of(pappl_printer_t *printer);

}  // namespace moze_pa
