/*
 * Turns the SDK's model table into the list of label printers and works out which label sizes each
 * can print. The table is read once, on the first call of label_models, and the lookup by driver
 * keyword searches that list. The size functions take one of its models and compare in hundredths
 * of a millimetre, converting from dots with the model's dpi.
 */
#include "printer/label_models.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "mozex/mozex.h"

namespace moze_pa {

namespace {

// Custom labels: at least this small a side, at most this long (a longer
// page would be a banner, not a label, and costs its raster in memory).
constexpr int kMinSideMm = 10;
constexpr int kMaxLengthMm = 300;

// The sides must agree with the name, in hundredths of a millimetre: 2x1in is 5080 by 2540.
struct CommonSize {
    const char *pwg_name;
    int width_hmm, length_hmm;
};

// Sizes sold as label rolls, narrow to wide.
constexpr CommonSize kCommonSizes[] = {
    {"om_40x30-label_40x30mm", 4000, 3000},       {"om_50x25-label_50x25mm", 5000, 2500},
    {"om_50x30-label_50x30mm", 5000, 3000},       {"oe_2x1-label_2x1in", 5080, 2540},
    {"om_57x32-label_57x32mm", 5700, 3200},       {"om_60x40-label_60x40mm", 6000, 4000},
    {"om_70x50-label_70x50mm", 7000, 5000},       {"om_100x50-label_100x50mm", 10000, 5000},
    {"om_100x100-label_100x100mm", 10000, 10000}, {"oe_4x6-label_4x6in", 10160, 15240},
    {"om_100x150-label_100x150mm", 10000, 15000},
};

std::vector<LabelModel> read_table() {
    std::vector<LabelModel> models;
    for (std::size_t i = 0; i < moze::kModelTableSize; ++i) {
        const ModelEntry &row = moze::kModelTable[i];
        // "unknown" prints no picture; receipt-only rows take no label commands.
        if ((row.command_set_mask & moze::kLabelLanguageBit) == 0 || row.print_width <= 0 || row.unit_size <= 0)
            continue;
        // A mask with every bit set passes the label language test above, so it needs a test of
        // its own.
        if (row.command_set_mask == 0xFFFFFFFFu) continue;
        LabelModel m;
        m.model = row.model_name;
        m.driver = row.model_name;
        // Keywords are lower case and find_label_model compares them exactly. The unsigned char
        // matters because tolower is undefined for negative values.
        std::transform(m.driver.begin(), m.driver.end(), m.driver.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        m.full_name = row.full_name;
        // unit_size is the dot size in millimetres: 25.4 / 0.125 = 203.2, cut to 203.
        // start_label_page demands exactly this number from a page.
        m.dpi = static_cast<int>(25.4 / row.unit_size);  // 203.2 -> 203
        m.print_width = row.print_width;
        m.max_rows = row.max_picture_rows;
        models.push_back(m);
    }
    return models;
}

// Rounds down so that a custom size never exceeds the model. The tiny addition keeps a value such
// as 79.9999999999, meant as 80, from dropping to 79.
int whole_mm_down(double mm) { return static_cast<int>(std::floor(mm + 1e-9)); }

}  // namespace

// 1218 rows at 203 dpi allow 152.4 mm; 4060 rows would allow 508 mm and are held to 300.
double LabelModel::max_length_mm() const { return std::min<double>(kMaxLengthMm, max_rows * 25.4 / dpi); }

// The static list is built once, even with several threads calling, and never changes, so pointers
// from find_label_model stay valid while the program runs.
const std::vector<LabelModel> &label_models() {
    static const std::vector<LabelModel> models = read_table();
    return models;
}

const LabelModel *find_label_model(const std::string &driver) {
    for (const LabelModel &m : label_models()) {
        if (m.driver == driver) return &m;
    }
    return nullptr;
}

// Keeps table order. 832 dots at 203 dpi are about 10410 hundredths wide, so a 4 inch label
// (10160) passes the width test.
std::vector<LabelSize> label_sizes(const LabelModel &model) {
    std::vector<LabelSize> sizes;
    const double width_hmm = model.print_width_mm() * 100;
    const double length_hmm = model.max_length_mm() * 100;
    for (const CommonSize &s : kCommonSizes) {
        if (s.width_hmm <= width_hmm && s.length_hmm <= length_hmm)
            sizes.push_back({s.pwg_name, s.width_hmm, s.length_hmm});
    }
    return sizes;
}

// Returns the minimum first and the maximum second. Name and numbers come from the same whole
// millimetres: 832 dots at 203 dpi give 104 mm and 10400.
std::vector<LabelSize> custom_size_range(const LabelModel &model) {
    const int max_width = whole_mm_down(model.print_width_mm());
    const int max_length = whole_mm_down(model.max_length_mm());
    char min_name[64], max_name[64];
    std::snprintf(min_name, sizeof min_name, "custom_min_%dx%dmm", kMinSideMm, kMinSideMm);
    std::snprintf(max_name, sizeof max_name, "custom_max_%dx%dmm", max_width, max_length);
    return {{min_name, kMinSideMm * 100, kMinSideMm * 100}, {max_name, max_width * 100, max_length * 100}};
}

}  // namespace moze_pa
