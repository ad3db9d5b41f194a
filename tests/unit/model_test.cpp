// The model table and the model fields a printer takes from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/models.h"
#include "api/printer_record.h"

namespace {

using moze::kModelTable;
using moze::kModelTableSize;

// The last row is a sentinel rather than a product, which is why the product loops below stop at i
// + 1 < kModelTableSize. It can still be found by its name, "unknown".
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
    // No family may use the id 0 in the first row: it would count as a continuation and never
    // enter seen_ids.
    std::uint32_t previous_id = 0;
    const char *kinds[] = {"Receipt Printer",       "Label Printer",       "Label/Receipt Printer",
                           "Receipt Control Board", "Label Control Board", "Mobile Printer"};
    for (std::size_t i = 0; i + 1 < kModelTableSize; ++i) {
        const ModelEntry &row = kModelTable[i];
        SCOPED_TRACE(row.model_name);
        EXPECT_TRUE(names.insert(row.model_name).second) << "duplicate name";
        EXPECT_GT(std::strlen(row.model_name), 0u);
        EXPECT_EQ(std::string(row.full_name), std::string(row.brand) + " " + row.model_name);
        bool kind_ok = false;
        // The description must be the full name, a space and one of the six kinds, with nothing
        // before or after; one match is enough.
        for (const char *kind : kinds)
            kind_ok |= std::string(row.description) == std::string(row.full_name) + " " + kind;
        EXPECT_TRUE(kind_ok) << row.description;
        // A family's rows stand together, so its first row comes first.
        if (row.model_id != previous_id) {
            // The insert fails when an id comes back after another family: rows with ids A, A, B,
            // A fail at the fourth.
            EXPECT_TRUE(seen_ids.insert(row.model_id).second);
        }
        previous_id = row.model_id;
        // A vendor id of 0 marks a model without USB ids, and its product id must then be 0 as
        // well.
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
    // Equality works both ways: a row with a new width fails here, and so does a listed width that
    // no row uses any more.
    EXPECT_EQ(widths, (std::set<int>{384, 432, 576, 848, 864, 1680}));
    // Both units are powers of two and exact in a float, so they can be compared without a
    // tolerance.
    EXPECT_EQ(units, (std::set<float>{0.125f, 0.0625f}));
}

TEST(ModelTable, CoversReceiptOnlyModelsAndFamiliesOfTwoMasks) {
    int receipt_only = 0;
    bool family_with_other_mask = false;
    for (std::size_t i = 0; i + 1 < kModelTableSize; ++i) {
        const ModelEntry &row = kModelTable[i];
        if ((row.command_set_mask & moze::kLabelLanguageBit) == 0) ++receipt_only;
        // Looking at the row before is enough, because the rows of a family stand together.
        if (i > 0 && kModelTable[i - 1].model_id == row.model_id &&
            kModelTable[i - 1].command_set_mask != row.command_set_mask)
            family_with_other_mask = true;
    }
    EXPECT_GE(receipt_only, 2);
    EXPECT_TRUE(family_with_other_mask);
}

struct NameCase {
    const char *name;
    bool found;
};

// The whole name must match, so a prefix, a longer name and a trailing space all miss. "unknown"
// finds the sentinel row by its model name, while "Unknown", its brand, finds nothing.
TEST(FindModelByName, MatchesWholeNamesWithCase) {
    const NameCase cases[] = {{"ML-310", true},   {"ml-310", false}, {"ML-31", false},  {"ML-3100", false},
                              {"ML-310 ", false}, {"", false},       {"unknown", true}, {"Unknown", false},
                              {"MR-80L", true},   {"MM-300", true},  {nullptr, false}};
    for (const NameCase &c : cases) {
        const ModelEntry *row = moze::FindModelByName(c.name);
        EXPECT_EQ(row != nullptr, c.found) << (c.name ? c.name : "(null)");
        if (row != nullptr) {
            EXPECT_STREQ(row->model_name, c.name);
        }
    }
}

struct ApplyCase {
    const char *name;         // the name the caller gives
    const char *family_name;  // the family's first row
    // The model id in the upper 16 bits and a smaller value below: for ML-310, 0x1103 << 16 | 0x02
    // is 0x11030002.
    std::uint32_t model_word;
};

TEST(ApplyModel, TakesTheFamilysFirstRow) {
    const ApplyCase cases[] = {
        {"ML-310", "ML-310", (0x1103u << 16) | 0x02u}, {"ML-200E", "ML-200", (0x1101u << 16) | 0x02u},
        {"MR-80L", "MLR-80", (0x2203u << 16) | 0x03u}, {"MR-58", "MR-58", (0x2201u << 16) | 0x01u},
        {"MM-300W", "MM-300", (5921u << 16) | 0x03u},  {"ML-2100", "ML-2100", (0x1106u << 16) | 0x02u},
        {"unknown", "unknown", 0xFFFFFFFFu},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        LabelContext *context = nullptr;
        const ModelEntry *row = moze::FindModelByName(c.name);
        ASSERT_NE(row, nullptr);
        // Only the id is handed on, so the exact row is lost: ML-200E is found as its own row, but
        // the context made from its id points to ML-200.
        ASSERT_EQ(moze::CreateLabelContext(&context, row->model_id), 0);
        // Compares addresses, so the context must point into the table itself and not to a copy of
        // the row.
        EXPECT_EQ(context->model, moze::FindModelByName(c.family_name));
        EXPECT_EQ(context->model_word, c.model_word);
        moze::DestroyLabelContext(context);
    }
}

TEST(ApplyModel, AnIdWithoutARowGivesNoModel) {
    LabelContext *context = nullptr;
    // Starts from an id that has a row, so that ApplyModel has to clear both fields and cannot
    // pass by leaving them as they were.
    ASSERT_EQ(moze::CreateLabelContext(&context, 0x1103), 0);
    moze::ApplyModel(context, 0x12345678);
    EXPECT_EQ(context->model_word, 0u);
    EXPECT_EQ(context->model, nullptr);
    moze::DestroyLabelContext(context);
}

}  // namespace

namespace {

// The README's model table, written for applications, against the library's:
// every row with its width, unit, USB ids, label language and picture bound;
// and the names the public header lists.
TEST(ModelTable, AgreesWithTheReadmeAndTheHeader) {
    // The environment must name the fixtures directory; the README and the header are reached two
    // levels above it.
    const char *fixtures = std::getenv("MOZE_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    std::ifstream in(std::string(fixtures) + "/../../README.md", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ifstream header_file(std::string(fixtures) + "/../../include/mozelabel/printer.h", std::ios::binary);
    ASSERT_TRUE(header_file.good());
    const std::string header((std::istreambuf_iterator<char>(header_file)), std::istreambuf_iterator<char>());
    std::map<std::string, std::vector<std::string>> listed;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        // Without its leading bar the line "| a | b |" splits into a and b; the closing bar adds
        // no further cell, since nothing follows it.
        std::istringstream fields(line.substr(1));
        for (std::string cell; std::getline(fields, cell, '|');) {
            const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        // Only rows of six cells count. Others of that shape, such as a heading, may get in, but
        // the map is read by model name alone.
        if (cells.size() == 6) listed[cells[0]] = cells;
    }
    for (std::size_t i = 0; i < kModelTableSize; ++i) {
        const ModelEntry &row = kModelTable[i];
        SCOPED_TRACE(row.model_name);
        // The quotes are part of the search, so ML-3100 in the header would not pass for ML-310.
        EXPECT_NE(header.find(std::string("\"") + row.model_name + "\""), std::string::npos);
        // Must stop the test here: operator[] would add an empty row for a missing name, and
        // cells[2] would then be out of range.
        ASSERT_EQ(listed.count(row.model_name), 1u);
        const std::vector<std::string> &cells = listed[row.model_name];
        EXPECT_EQ(cells[2], std::to_string(row.print_width));
        // A row without a unit, such as the sentinel, skips the parse, because std::stof throws on
        // text that is not a number.
        EXPECT_EQ(row.unit_size != 0.0f ? std::stof(cells[3]) : 0.0f, row.unit_size);
        char usb[16] = "\xE2\x80\x94";  // an em dash: no USB ids
        // Four upper-case hex digits each: 0x1209 and 7 give 1209:0007.
        if (row.usb_vendor_id != 0) std::snprintf(usb, sizeof usb, "%04X:%04X", row.usb_vendor_id, row.usb_product_id);
        EXPECT_EQ(cells[4], usb);
        // A printer takes the language of its family's first row.
        const ModelEntry *family = &row;
        while (family > kModelTable && family[-1].model_id == row.model_id) --family;
        EXPECT_EQ(cells[5].rfind("yes", 0) == 0, (family->command_set_mask & moze::kLabelLanguageBit) != 0) << cells[5];
        // Checked in both directions: the note must be there for a limit of 900 rows and must be
        // absent otherwise.
        EXPECT_EQ(cells[1].find("up to 900 rows") != std::string::npos, row.max_picture_rows == 900) << cells[1];
        EXPECT_TRUE(row.max_picture_rows == 900 || row.max_picture_rows == 65535);
    }
}

}  // namespace
