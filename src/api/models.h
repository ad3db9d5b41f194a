// The built-in table of printer models and the per-printer capabilities
// record made from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/printer.h"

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
};

namespace moze {
constexpr int kModelTextSize = 128;
}

// A copy of a family's first row, made for each printer. The label
// commands read only print_width (the bitmap width bound).
struct ModelCapabilities {
    std::uint32_t model_id;
    char brand[moze::kModelTextSize];
    char model_name[moze::kModelTextSize];
    char full_name[moze::kModelTextSize];
    char description[moze::kModelTextSize];
    std::uint32_t family_word;  // ((model id & 0xFF) << 16) | command-set mask
    std::int32_t print_width;
    std::uint32_t usb_vendor_id;
    std::uint32_t usb_product_id;
    float unit_size;
};

namespace moze {

// The bit of the model word (and of a command-set mask) that admits the
// label command language.
constexpr std::uint32_t kLabelLanguageBit = 2;

// The family whose pictures are limited to 900 rows.
constexpr std::uint32_t kShortPictureModelId = 5921;

// The whole table, terminal "unknown" row last.
extern const ModelEntry kModelTable[];
extern const std::size_t kModelTableSize;

// The first row whose model name equals name exactly (case-sensitive), or
// null; null for a null name.
const ModelEntry *FindModelByName(const char *name);

// Fills the context's model fields from the family's first row and makes its
// capabilities record. 0, or -9 when memory runs out.
int ApplyModel(LabelContext *context, std::uint32_t model_id);

// A new zeroed-then-filled capabilities record for the id's first row:
// 0, -8 when no row carries the id, -9 without memory. *out is null first.
int CreateModelCapabilities(std::uint32_t model_id, ModelCapabilities **out);

// Releases a record made by CreateModelCapabilities (null is ignored).
void DestroyModelCapabilities(ModelCapabilities *record);

}  // namespace moze
