#include "api/models.h"
#include "api/printer_record.h"

#include <cstring>

// Command-set mask bits. Only kLabel is produced by this library; the others
// mark command sets a model also (or only) understands.
namespace {
constexpr std::uint32_t kReceipt = 0x01;  // receipt (line-printer) commands
constexpr std::uint32_t kLabel = moze::kLabelLanguageBit;
constexpr std::uint32_t kPage = 0x04;  // page-mode graphics commands

constexpr std::uint32_t kVid = 0x1209;  // open test vendor ID; no maker's product

// Pictures are bounded by the 16-bit height field; the mobile printers' buffer holds 900 rows.
constexpr std::int32_t kRows = 65535;
constexpr std::int32_t kMobileRows = 900;
}  // namespace

namespace moze {

// The supported models. Rows of one hardware family share an id; the first
// row of a family represents it (its name and mask are what a printer of
// the family gets). The terminal row comes last and matches the name "unknown".
// clang-format off
const ModelEntry kModelTable[] = {
//   id          brand      model        full name          description                                  mask                    width vid   pid     unit     picture rows
    {0x1101,     "Moze",    "ML-200",    "Moze ML-200",     "Moze ML-200 Label Printer",                 kLabel,                 384,  kVid, 0x0001, 0.125f,   kRows},
    {0x1101,     "Moze",    "ML-200E",   "Moze ML-200E",    "Moze ML-200E Label Printer",                kLabel,                 384,  kVid, 0x0001, 0.125f,   kRows},
    {0x1102,     "Moze",    "ML-240",    "Moze ML-240",     "Moze ML-240 Label Printer",                 kLabel,                 432,  kVid, 0x0002, 0.125f,   kRows},
    {0x1103,     "Moze",    "ML-310",    "Moze ML-310",     "Moze ML-310 Label Printer",                 kLabel,                 576,  kVid, 0x0003, 0.125f,   kRows},
    {0x1104,     "Moze",    "ML-460",    "Moze ML-460",     "Moze ML-460 Label Printer",                 kLabel,                 848,  kVid, 0x0004, 0.125f,   kRows},
    {0x1105,     "Moze",    "ML-470",    "Moze ML-470",     "Moze ML-470 Label Printer",                 kLabel,                 864,  kVid, 0x0005, 0.125f,   kRows},
    {0x1106,     "Moze",    "ML-2100",   "Moze ML-2100",    "Moze ML-2100 Label Printer",                kLabel,                 1680, kVid, 0x0006, 0.0625f,  kRows},
    {0x1107,     "Moze",    "ML-330HD",  "Moze ML-330HD",   "Moze ML-330HD Label Printer",               kLabel,                 864,  0,    0,      0.0625f,  kRows},
    {0x2201,     "Moze",    "MR-58",     "Moze MR-58",      "Moze MR-58 Receipt Printer",                kReceipt,               384,  0,    0,      0.125f,   kRows},
    {0x2202,     "Moze",    "MR-80",     "Moze MR-80",      "Moze MR-80 Receipt Printer",                kReceipt | kPage,       576,  kVid, 0x0007, 0.125f,   kRows},
    {0x2203,     "Moze",    "MLR-80",    "Moze MLR-80",     "Moze MLR-80 Label/Receipt Printer",         kReceipt | kLabel,      576,  0,    0,      0.125f,   kRows},
    {0x2203,     "Moze",    "MR-80L",    "Moze MR-80L",     "Moze MR-80L Receipt Printer",               kReceipt,               576,  0,    0,      0.125f,   kRows},
    {0x3301,     "Moze",    "MB-80R",    "Moze MB-80R",     "Moze MB-80R Receipt Control Board",         kReceipt,               576,  0,    0,      0.125f,   kRows},
    {0x3302,     "Moze",    "MB-100L",   "Moze MB-100L",    "Moze MB-100L Label Control Board",          kLabel,                 848,  0,    0,      0.125f,   kRows},
    {5921,       "Moze",    "MM-300",    "Moze MM-300",     "Moze MM-300 Mobile Printer",                kReceipt | kLabel,      576,  0,    0,      0.125f,   kMobileRows},
    {5921,       "Moze",    "MM-300W",   "Moze MM-300W",    "Moze MM-300W Mobile Printer",               kReceipt | kLabel,      576,  0,    0,      0.125f,   kMobileRows},
    {0xFFFFFFFF, "Unknown", "unknown",   "",                "",                                          0xFFFFFFFF,             0,    0,    0,      0.0f,     kRows},
};
// clang-format on

const std::size_t kModelTableSize = sizeof kModelTable / sizeof kModelTable[0];

namespace {

const ModelEntry *first_row_with_id(std::uint32_t model_id) {
    for (const ModelEntry &row : kModelTable) {
        if (row.model_id == model_id) return &row;
    }
    return nullptr;
}

}  // namespace

const ModelEntry *FindModelByName(const char *name) {
    if (name == nullptr) return nullptr;
    for (const ModelEntry &row : kModelTable) {
        if (std::strcmp(row.model_name, name) == 0) return &row;
    }
    return nullptr;
}

void ApplyModel(LabelContext *context, std::uint32_t model_id) {
    const ModelEntry *row = first_row_with_id(model_id);
    context->model = row;
    context->model_word = row != nullptr ? (model_id << 16) | row->command_set_mask : 0;
}

}  // namespace moze
