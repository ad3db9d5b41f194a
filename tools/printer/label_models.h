// The label printers of the model table as the printer application offers
// them: one driver per model that takes the label language and has a print
// width, with its resolution and the label sizes that fit it.
#pragma once

#include <string>
#include <vector>

namespace moze_pa {

struct LabelModel {
    std::string model;      // the name PrinterCreator takes ("ML-240")
    std::string driver;     // its driver keyword ("ml-240")
    std::string full_name;  // "Moze ML-240"
    int dpi = 0;            // dots per inch, from the dot size
    int print_width = 0;    // dots
    int max_rows = 0;       // the highest picture the model takes
    double print_width_mm() const { return print_width * 25.4 / dpi; }
    // Millimetres of the longest label a page may cover (its picture rows).
    double max_length_mm() const;
};

struct LabelSize {
    std::string pwg_name;  // PWG media size name
    int width_hmm = 0;     // hundredths of millimetres
    int length_hmm = 0;
};

// Every label model of the table, in table order.
const std::vector<LabelModel> &label_models();
// The model of a driver keyword, or null.
const LabelModel *find_label_model(const std::string &driver);

// The common label sizes no wider than the model prints, and the custom
// size range (first "custom_min_…", then "custom_max_…").
std::vector<LabelSize> label_sizes(const LabelModel &model);
std::vector<LabelSize> custom_size_range(const LabelModel &model);

}  // namespace moze_pa
