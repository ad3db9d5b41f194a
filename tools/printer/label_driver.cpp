/*
 * Tells PAPPL which label printer drivers there are and what each printer can do. driver_list
 * offers the models; when a printer is set up, label_driver_callback finds the model by driver
 * name, turns the device URI into a port setting and fills the driver data with callbacks, media,
 * speeds and defaults. The PrinterState made there carries model, setting and media names, and
 * belongs to the driver data until free_state deletes it.
 */
#include "printer/label_driver.h"

#include <cstring>

#include "mozelabel/mozelabel.h"
#include "printer/device_uri.h"
#include "printer/printer_state.h"

namespace moze_pa {

namespace {

// An inch is 25.4 mm, so the default speed of 4 inches per second becomes 4 * 2540 = 10160.
constexpr int kHundredthsPerInch = 2540;
// SPEED takes 1 to 7 inches per second; IPP counts hundredths of a millimetre.
constexpr int kMinSpeedIps = 1, kMaxSpeedIps = 7, kDefaultSpeedIps = 4;
constexpr const char *kSource = "main-roll";
// In hundredths of a millimetre, so 100 is 1 mm.
constexpr int kMarginHmm = 100;

// PAPPL calls this through delete_cb. The media names in the driver data point into the state, so
// they must not be used afterwards.
void free_state(pappl_printer_t *, pappl_pr_driver_data_t *data) {
    delete static_cast<PrinterState *>(data->extension);
    data->extension = nullptr;
}

pappl_media_col_t media_col(const LabelSize &size) {
    pappl_media_col_t col;
    // Zeroing leaves the margins at 0 and also ends the strings: each strncpy below copies at most
    // size - 1 bytes and adds no terminator to a name that long.
    std::memset(&col, 0, sizeof col);
    std::strncpy(col.size_name, size.pwg_name.c_str(), sizeof col.size_name - 1);
    col.size_width = size.width_hmm;
    col.size_length = size.length_hmm;
    std::strncpy(col.source, kSource, sizeof col.source - 1);
    std::strncpy(col.type, "labels", sizeof col.type - 1);
    col.tracking = PAPPL_MEDIA_TRACKING_GAP;
    return col;
}

// Takes the setting only if the SDK makes a port of it.
bool setting_is_usable(const std::string &setting) {
    // A queue is looked up when a job opens it.
    if (setting.rfind(kQueuePrefix, 0) == 0) return setting.size() > std::strlen(kQueuePrefix);
    moze_io_port *port = nullptr;
    // The port is made only as a test of the setting and given back at once.
    if (moze_io_port_creator(&port, setting.c_str()) != 0) return false;
    moze_io_port_destroy(port);
    return true;
}

// The printer's own settings, and the answers IPP Everywhere clients look
// for that the framework leaves to the printer: no colour management to
// choose, no preferred values, and a simplex raster's back side.
void add_driver_attributes(ipp_t **attrs) {
    // The ippAdd calls need a message to add to, so one is made when the caller has none.
    if (*attrs == nullptr) *attrs = ippNew();
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
    static const char *const conversions[] = {"threshold", "diffusion"};
    // The 2 is the length of conversions and has to change with it.
    ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "label-conversion-supported", 2, nullptr, conversions);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "label-conversion-default", nullptr, "threshold");
    ippAddRange(*attrs, IPP_TAG_PRINTER, "label-gap-supported", 0, kMaxGapMm);
    ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "label-gap-default", kDefaultGapMm);
    // The offset goes either way from 0, unlike the gap, which starts at 0.
    ippAddRange(*attrs, IPP_TAG_PRINTER, "label-offset-supported", -kMaxOffsetMm, kMaxOffsetMm);
    ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "label-offset-default", 0);
}

}  // namespace

std::vector<pappl_pr_driver_t> driver_list() {
    std::vector<pappl_pr_driver_t> drivers;
    // The entries point to the models' own strings, so those have to live as long as the list is
    // in use.
    for (const LabelModel &m : label_models())
        drivers.push_back({m.driver.c_str(), m.full_name.c_str(), nullptr, nullptr});
    return drivers;
}

bool label_driver_callback(pappl_system_t *system, const char *driver_name, const char *device_uri, const char *,
                           pappl_pr_driver_data_t *data, ipp_t **driver_attrs, void *cbdata) {
    // A null driver name counts as an unknown model and is refused below.
    const LabelModel *model = driver_name ? find_label_model(driver_name) : nullptr;
    if (model == nullptr) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "No label model has the driver '%s'.", driver_name ? driver_name : "");
        return false;
    }
    std::string setting;
    // The order matters: setting_of fills setting, which setting_is_usable then tests. A null URI
    // stops before either runs.
    if (!device_uri || !setting_of(device_uri, setting) || !setting_is_usable(setting)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "The device URI '%s' is not mozelabel: and a port setting the SDK takes (mozelabel:NET,ADDRESS,PORT).",
                 device_uri ? device_uri : "");
        return false;
    }
    // Every check that can refuse the printer is done by now, so no failure path has to free the
    // state.
    auto *state = new PrinterState;
    state->model = model;
    state->setting = setting;
    // Only the pointer is kept, so cbdata must be an AppSettings object that outlives the printer.
    state->app = static_cast<const AppSettings *>(cbdata);

    data->extension = state;
    // Set together with extension, so that the state is freed along with the driver data.
    data->delete_cb = free_state;
    data->rstartjob_cb = start_label_job;
    data->rstartpage_cb = start_label_page;
    data->rwriteline_cb = write_label_line;
    data->rendpage_cb = end_label_page;
    data->rendjob_cb = end_label_job;
    data->status_cb = update_printer_status;
    data->identify_cb = identify_printer;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_SOUND;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_SOUND;
    data->format = kDriverFormat;
    // A model name too long for the field is cut to fit and still ends in a null.
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->full_name.c_str());
    data->ppm = 30;
    data->kind = PAPPL_KIND_LABEL | PAPPL_KIND_ROLL;
    data->has_supplies = true;  // labels and ribbon, from the status byte

    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->orient_default = IPP_ORIENT_PORTRAIT;

    data->num_resolution = 1;
    // One resolution, the same both ways; the defaults below have to be the one offered here.
    data->x_resolution[0] = data->y_resolution[0] = model->dpi;
    data->x_default = data->y_default = model->dpi;

    // Each size with a margin of 1 mm and without: a set of borderless sizes
    // alone leaves a CUPS queue with no default size it knows (it falls back
    // to Letter).
    data->borderless = true;
    data->left_right = kMarginHmm;
    data->bottom_top = kMarginHmm;

    // All names go into the vector before any c_str() is taken. A later push_back could move the
    // strings and leave the pointers in data->media dangling.
    for (const LabelSize &s : label_sizes(*model)) state->media.push_back(s.pwg_name);
    for (const LabelSize &s : custom_size_range(*model)) state->media.push_back(s.pwg_name);
    data->num_media = static_cast<int>(state->media.size());
    // These pointers stay good only while state->media is left unchanged, so nothing may be added
    // to it after this loop.
    for (int i = 0; i < data->num_media && i < PAPPL_MAX_MEDIA; ++i) data->media[i] = state->media[i].c_str();
    const std::vector<LabelSize> sizes = label_sizes(*model);
    // The default is the 50x30 mm label if the model has it, or else its first size. A model
    // without fixed sizes takes the second entry of the custom range, which must therefore have at
    // least two.
    LabelSize preferred = sizes.empty() ? custom_size_range(*model)[1] : sizes.front();
    for (const LabelSize &s : sizes) {
        if (s.pwg_name == "om_50x30-label_50x30mm") preferred = s;
    }
    data->media_default = media_col(preferred);
    // The one source starts out as loaded with the default size.
    data->media_ready[0] = data->media_default;
    data->num_source = 1;
    data->source[0] = kSource;
    data->num_type = 2;
    data->type[0] = "labels";
    data->type[1] = "labels-continuous";
    data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS | PAPPL_MEDIA_TRACKING_GAP | PAPPL_MEDIA_TRACKING_MARK;

    data->mode_supported = PAPPL_LABEL_MODE_TEAR_OFF | PAPPL_LABEL_MODE_APPLICATOR;
    data->mode_configured = PAPPL_LABEL_MODE_TEAR_OFF;
    // Also in hundredths of a millimetre: the tear-off position can move 15 mm either way.
    data->tear_offset_supported[0] = -1500;
    data->tear_offset_supported[1] = 1500;
    data->tear_offset_configured = 0;

    // Entry 0 is the lowest speed and entry 1 the highest: 1 * 2540 = 2540 to 7 * 2540 = 17780.
    data->speed_supported[0] = kMinSpeedIps * kHundredthsPerInch;
    data->speed_supported[1] = kMaxSpeedIps * kHundredthsPerInch;
    data->speed_default = kDefaultSpeedIps * kHundredthsPerInch;
    data->darkness_supported = 16;
    // The configured darkness is a percentage, while a job's darkness is an adjustment to it, so
    // the default of 0 leaves it at 50.
    data->darkness_configured = 50;
    data->darkness_default = 0;

    // The count must match the vendor names set below it.
    data->num_vendor = 3;
    data->vendor[0] = kConversionAttr;
    data->vendor[1] = kGapAttr;
    data->vendor[2] = kOffsetAttr;
    // Comes after the checks, so a refused printer leaves the caller's attributes untouched.
    add_driver_attributes(driver_attrs);
    return true;
}

}  // namespace moze_pa
