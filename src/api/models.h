// The built-in table of printer models.
#pragma once

#include <cstddef>
#include <cstdint>


// One row of the model table.
struct ModelEntry {
    std::uint32_t model_id;  // one id per hardware family; the family's first row represents it
    const char *brand;
    const char *model_name;  // the name callers pass to PrinterCreator
    const char *full_name;
    const char *description;
    std::uint32_t command_set_mask;  // bit of value 2: the label command language
    std::int32_t print_width;        // dots per print line
    std::uint32_t usb_vendor_id;
    std::uint32_t usb_product_id;
    float unit_size;
    std::int32_t max_picture_rows;  // the highest picture KVAD_BitMap takes
};

// The record ApplyModel fills in; kept opaque here so that a reader of the
// table does not see the printer record's layout.
struct LabelContext;

namespace moze {

// The bit of the model word (and of a command-set mask) that admits the
// label command language.
constexpr std::uint32_t kLabelLanguageBit = 2;

// The whole table, terminal "unknown" row last.
extern const ModelEntry kModelTable[];
extern const std::size_t kModelTableSize;

// The first row whose model name equals name exactly (case-sensitive), or
// null; null for a null name.
const ModelEntry *FindModelByName(const char *name);

// Points the context at the family's first row and sets its model word;
// an id without a row gives no row and the word 0.
void ApplyModel(LabelContext *context, std::uint32_t model_id);

}  // namespace moze
