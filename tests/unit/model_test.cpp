// The model table and the model fields a printer takes from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "api/models.h"
#include "api/printer.h"

namespace {

using moze::kModelTable;
using moze::kModelTableSize;

TEST(ModelTable, EndsWithTheTerminalRow) {
    const ModelEntry &last = kModelTable[kModelTableSize - 1];
    EXPECT_EQ(last.model_id, 0xFFFFFFFFu);
    EXPECT_STREQ(last.brand, "Unknown");
    EXPECT_STREQ(last.model_name, "unknown");
    EXPECT_STREQ(last.full_name, "");
    EXPECT_STREQ(last.description, "");
    EXPECT_EQ(last.command_set_mask, 0xFFFFFFFFu);
    EXPECT_EQ(last.print_width, 0);
    EXPECT_EQ(last.usb_vendor_id, 0u);
    EXPECT_EQ(last.usb_product_id, 0u);
    EXPECT_EQ(last.unit_size, 0.0f);
}

TEST(ModelTable, ProductRowsAreWellFormed) {
    std::set<std::string> names;
    std::set<int> widths;
    std::set<float> units;
    std::set<std::uint32_t> seen_ids;
    std::uint32_t previous_id = 0;
    const char *kinds[] = {"Receipt Printer",       "Label Printer",       "Label/Receipt Printer",
                           "Receipt Control Board", "Label Control Board", "Mobile Printer"};
    for (std::size_t i = 0; i + 1 < kModelTableSize; ++i) {
        const ModelEntry &row = kModelTable[i];
        SCOPED_TRACE(row.model_name);
        EXPECT_TRUE(names.insert(row.model_name).second) << "duplicate name";
        EXPECT_GT(std::strlen(row.model_name), 0u);
        EXPECT_LT(std::strlen(row.description), static_cast<std::size_t>(moze::kModelTextSize));
        EXPECT_EQ(std::string(row.full_name), std::string(row.brand) + " " + row.model_name);
        bool kind_ok = false;
        for (const char *kind : kinds) kind_ok |= std::string(row.description) == std::string(row.full_name) + " " + kind;
        EXPECT_TRUE(kind_ok) << row.description;
        // A family's rows stand together, so its first row comes first.
        if (row.model_id != previous_id) {
            EXPECT_TRUE(seen_ids.insert(row.model_id).second);
        }
        previous_id = row.model_id;
        EXPECT_TRUE(row.usb_vendor_id == 0 || row.usb_vendor_id == 0x1209);
        if (row.usb_vendor_id == 0x1209) {
            EXPECT_GE(row.usb_product_id, 1u);
            EXPECT_LE(row.usb_product_id, 7u);
        } else {
            EXPECT_EQ(row.usb_product_id, 0u);
        }
        widths.insert(row.print_width);
        units.insert(row.unit_size);
    }
    EXPECT_EQ(widths, (std::set<int>{384, 432, 576, 848, 864, 1680}));
    EXPECT_EQ(units, (std::set<float>{0.125f, 0.0625f}));
}

TEST(ModelTable, CoversReceiptOnlyModelsAndTheShortPictureFamily) {
    int receipt_only = 0;
    bool short_family = false;
    bool family_with_other_mask = false;
    for (std::size_t i = 0; i + 1 < kModelTableSize; ++i) {
        const ModelEntry &row = kModelTable[i];
        if ((row.command_set_mask & moze::kLabelLanguageBit) == 0) ++receipt_only;
        if (row.model_id == moze::kShortPictureModelId) short_family = true;
        if (i > 0 && kModelTable[i - 1].model_id == row.model_id &&
            kModelTable[i - 1].command_set_mask != row.command_set_mask)
            family_with_other_mask = true;
    }
    EXPECT_GE(receipt_only, 2);
    EXPECT_TRUE(short_family);
    EXPECT_TRUE(family_with_other_mask);
}

struct NameCase {
    const char *name;
    bool found;
};

TEST(FindModelByName, MatchesWholeNamesWithCase) {
    const NameCase cases[] = {{"ML-310", true},  {"ml-310", false}, {"ML-31", false}, {"ML-3100", false},
                              {"ML-310 ", false}, {"", false},       {"unknown", true}, {"Unknown", false},
                              {"MR-80L", true},  {"MM-300", true},  {nullptr, false}};
    for (const NameCase &c : cases) {
        const ModelEntry *row = moze::FindModelByName(c.name);
        EXPECT_EQ(row != nullptr, c.found) << (c.name ? c.name : "(null)");
        if (row != nullptr) {
            EXPECT_STREQ(row->model_name, c.name);
        }
    }
}

struct ApplyCase {
    const char *name;           // the name the caller gives
    const char *context_name;   // the family's first row
    std::uint32_t mask;  // the first row's
    std::uint32_t model_word;
    int print_width;
};

TEST(ApplyModel, TakesTheFamilysFirstRow) {
    const ApplyCase cases[] = {
        {"ML-310", "ML-310", 0x02u, (0x1103u << 16) | 0x02u, 576},
        {"ML-200E", "ML-200", 0x02u, (0x1101u << 16) | 0x02u, 384},
        {"MR-80L", "MLR-80", 0x03u, (0x2203u << 16) | 0x03u, 576},
        {"MR-58", "MR-58", 0x01u, (0x2201u << 16) | 0x01u, 384},
        {"MM-300W", "MM-300", 0x03u, (5921u << 16) | 0x03u, 576},
        {"ML-2100", "ML-2100", 0x02u, (0x1106u << 16) | 0x02u, 1680},
        {"unknown", "unknown", 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        LabelContext *context = nullptr;
        const ModelEntry *row = moze::FindModelByName(c.name);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(moze::CreateLabelContext(&context, row->model_id), 0);
        EXPECT_EQ(context->model_id, row->model_id);
        EXPECT_STREQ(context->model_name, c.context_name);
        EXPECT_EQ(context->model_word, c.model_word);
        ASSERT_NE(context->capabilities, nullptr);
        EXPECT_EQ(context->capabilities->print_width, c.print_width);
        EXPECT_STREQ(context->capabilities->model_name, c.context_name);
        EXPECT_EQ(context->capabilities->family_word, ((row->model_id & 0xFFu) << 16) | c.mask);
        // Applying again replaces the record instead of leaking it.
        EXPECT_EQ(moze::ApplyModel(context, row->model_id), 0);
        EXPECT_NE(context->capabilities, nullptr);
        moze::DestroyLabelContext(context);
    }
}

TEST(ApplyModel, AnIdWithoutARowGivesTheDemoModel) {
    LabelContext *context = nullptr;
    ASSERT_EQ(moze::CreateLabelContext(&context, 0x1103), 0);
    EXPECT_EQ(moze::ApplyModel(context, 0x12345678), 0);
    EXPECT_EQ(context->model_id, 0x12345678u);
    EXPECT_STREQ(context->model_name, "DEMO");
    EXPECT_EQ(context->model_word, 0u);
    EXPECT_EQ(context->capabilities, nullptr);
    moze::DestroyLabelContext(context);
}

TEST(CreateModelCapabilities, UnknownIdGivesMinus8AndNone) {
    ModelCapabilities *record = reinterpret_cast<ModelCapabilities *>(&record);
    EXPECT_EQ(moze::CreateModelCapabilities(0x7777, &record), -8);
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(moze::CreateModelCapabilities(0x1106, &record), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->model_id, 0x1106u);
    EXPECT_STREQ(record->brand, "Moze");
    EXPECT_STREQ(record->full_name, "Moze ML-2100");
    EXPECT_EQ(record->usb_vendor_id, 0x1209u);
    EXPECT_EQ(record->usb_product_id, 6u);
    EXPECT_EQ(record->unit_size, 0.0625f);
    moze::DestroyModelCapabilities(record);
}

}  // namespace

namespace {

// The README lists every model an application may name.
TEST(ModelTable, EveryNameIsListedInTheReadme) {
    const char *fixtures = std::getenv("MOZE_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    std::ifstream in(std::string(fixtures) + "/../../README.md", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i < kModelTableSize; ++i) {
        EXPECT_NE(readme.find(std::string("\n| ") + kModelTable[i].model_name + " | "), std::string::npos)
            << kModelTable[i].model_name;
    }
}

}  // namespace
