// The printer application's own rules, without PAPPL running: status bits
// to reasons, label sizes per model, fitting a page, raster lines, device
// URIs, and the BITMAP the SDK makes of a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "printer/device_uri.h"
#include "printer/label_models.h"
#include "printer/label_page.h"
#include "printer/label_picture.h"
#include "printer/printer_state.h"
#include "printer/status_reasons.h"
#include "support/temp_dir.h"

namespace {

using namespace moze_pa;

TEST(StatusReasons, EachBitAndCombinations) {
    const struct {
        int status;
        pappl_preason_t reasons;
    } cases[] = {
        {0x00, PAPPL_PREASON_NONE},
        {0x01, PAPPL_PREASON_COVER_OPEN},
        {0x02, PAPPL_PREASON_MEDIA_JAM},
        {0x04, PAPPL_PREASON_MEDIA_EMPTY},
        {0x08, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
        {0x10, PAPPL_PREASON_OTHER},
        {0x20, PAPPL_PREASON_NONE},  // printing is no fault
        {0x40, PAPPL_PREASON_COVER_OPEN},
        {0x80, PAPPL_PREASON_OTHER},
        {0x24, PAPPL_PREASON_MEDIA_EMPTY},
        {0x0C, PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
        {0xFF, PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_JAM | PAPPL_PREASON_MEDIA_EMPTY |
                   PAPPL_PREASON_MARKER_SUPPLY_EMPTY | PAPPL_PREASON_OTHER},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(reasons_from_status(c.status), c.reasons) << "status " << c.status;
        EXPECT_EQ(status_blocks_printing(c.status), c.reasons != PAPPL_PREASON_NONE) << "status " << c.status;
        // Every reason set is one the application also clears.
        EXPECT_EQ(reasons_from_status(c.status) & ~kStatusReasons, 0u);
    }
}

TEST(LabelModels, DriversOfLabelModelsOnly) {
    ASSERT_NE(find_label_model("ml-240"), nullptr);
    EXPECT_EQ(find_label_model("ml-240")->model, "ML-240");
    EXPECT_EQ(find_label_model("ml-240")->dpi, 203);
    EXPECT_EQ(find_label_model("ml-2100")->dpi, 406);
    EXPECT_EQ(find_label_model("ml-2100")->print_width, 1680);
    // Receipt printers take no label commands; "unknown" prints no picture.
    EXPECT_EQ(find_label_model("mr-58"), nullptr);
    EXPECT_EQ(find_label_model("mr-80l"), nullptr);
    EXPECT_EQ(find_label_model("unknown"), nullptr);
    EXPECT_EQ(find_label_model("ML-240"), nullptr);  // drivers are keywords
    for (const LabelModel &m : label_models()) {
        Printer *h = nullptr;
        EXPECT_EQ(PrinterCreator(&h, m.model.c_str()), 0) << m.model;
        PrinterDestroy(h);
    }
}

TEST(LabelModels, SizesFitTheModel) {
    for (const LabelModel &m : label_models()) {
        const std::vector<LabelSize> range = custom_size_range(m);
        ASSERT_EQ(range.size(), 2u);
        EXPECT_EQ(range[0].pwg_name, "custom_min_10x10mm");
        EXPECT_LE(range[1].width_hmm, m.print_width_mm() * 100) << m.model;
        EXPECT_LE(range[1].length_hmm, m.max_rows * 2540.0 / m.dpi) << m.model;
        for (const LabelSize &s : label_sizes(m)) {
            EXPECT_LE(s.width_hmm, m.print_width_mm() * 100) << m.model << " " << s.pwg_name;
            EXPECT_LE(s.width_hmm, range[1].width_hmm + 99) << m.model << " " << s.pwg_name;
        }
    }
    // 384 dots at 203 dpi are 48 mm: no 50 mm label; 106 mm take 4x6 in.
    const auto names = [](const char *driver) {
        std::vector<std::string> out;
        for (const LabelSize &s : label_sizes(*find_label_model(driver))) out.push_back(s.pwg_name);
        return out;
    };
    EXPECT_EQ(names("ml-200"), std::vector<std::string>{"om_40x30-label_40x30mm"});
    const std::vector<std::string> wide = names("ml-460");
    EXPECT_NE(std::find(wide.begin(), wide.end(), "oe_4x6-label_4x6in"), wide.end());
    EXPECT_EQ(custom_size_range(*find_label_model("ml-240"))[1].pwg_name, "custom_max_54x300mm");
    // The mobile printers take 900 picture rows: 112 mm at 203 dpi.
    EXPECT_EQ(custom_size_range(*find_label_model("mm-300"))[1].pwg_name, "custom_max_72x112mm");
}

GreyPage page_of(int width, int height, std::uint8_t value = 255) {
    GreyPage p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<std::size_t>(width) * height, value);
    return p;
}

TEST(FitPage, APageThatFitsIsLeftAlone) {
    GreyPage p = page_of(400, 240, 7);
    std::string error;
    ASSERT_TRUE(fit_page(p, 400, 240, false, error));
    EXPECT_EQ(p.width, 400);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.pixels[0], 7);
}

TEST(FitPage, TooLargeIsRefusedUnlessScalingIsAsked) {
    const struct {
        int width, height;            // page
        int want_width, want_height;  // on a 400 x 240 label with scaling
    } cases[] = {
        {800, 240, 400, 120},  // twice as wide
        {400, 480, 200, 240},  // twice as long
        {1000, 1000, 240, 240},
        {401, 240, 400, 239},
    };
    for (const auto &c : cases) {
        GreyPage p = page_of(c.width, c.height);
        std::string error;
        EXPECT_FALSE(fit_page(p, 400, 240, false, error)) << c.width << "x" << c.height;
        EXPECT_NE(error.find(std::to_string(c.width) + "x" + std::to_string(c.height)), std::string::npos) << error;
        EXPECT_NE(error.find("400x240"), std::string::npos) << error;
        EXPECT_EQ(p.width, c.width);  // untouched, never cropped
        ASSERT_TRUE(fit_page(p, 400, 240, true, error));
        EXPECT_EQ(p.width, c.want_width) << c.width << "x" << c.height;
        EXPECT_EQ(p.height, c.want_height) << c.width << "x" << c.height;
        EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width) * p.height);
    }
}

TEST(FitPage, ShrinkingKeepsThinBars) {
    // One-dot black bars every fourth column; halved, each still darkens a column.
    GreyPage p = page_of(800, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 800; x += 4) p.pixels[static_cast<std::size_t>(y) * 800 + x] = 0;
    std::string error;
    ASSERT_TRUE(fit_page(p, 400, 240, true, error));
    ASSERT_EQ(p.width, 400);
    for (int x = 0; x < 400; x += 2) EXPECT_LT(p.pixels[x], 128) << "column " << x;
    for (int x = 1; x < 400; x += 2) EXPECT_EQ(p.pixels[x], 255) << "column " << x;
}

TEST(RasterLines, EveryLayoutBecomesGrey) {
    const unsigned char one_bit[] = {0xA0};          // 1 0 1 0 ...: set bits are white
    const unsigned char grey[] = {0, 100, 255, 30};  // sGray: 0 is black
    const struct {
        RasterLayout layout;
        const unsigned char *line;
        std::vector<std::uint8_t> want;
    } cases[] = {
        {{4, 1, 1, false}, one_bit, {255, 0, 255, 0}},
        {{4, 1, 1, true}, one_bit, {0, 255, 0, 255}},  // device black: set bits print
        {{4, 1, 8, false}, grey, {0, 100, 255, 30}},
        {{4, 1, 8, true}, grey, {255, 155, 0, 225}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(check_layout(c.layout), "");
        GreyPage p = page_of(4, 1, 9);
        store_line(c.layout, 0, c.line, p);
        store_line(c.layout, 5, c.line, p);  // past the page: ignored
        EXPECT_EQ(p.pixels, c.want);
    }
    EXPECT_NE(check_layout({4, 1, 24, false}), "");
    EXPECT_NE(check_layout({0, 1, 8, false}), "");
}

TEST(DeviceUri, SettingsRoundTrip) {
    for (const std::string setting :
         {"NET,192.168.1.50,9100", "COM1,9600", "/dev/usb/lp0", "Label Queue 2", "USB", "50%,x#y?z"}) {
        const std::string uri = device_uri_for(setting);
        EXPECT_EQ(uri.rfind("mozelabel:", 0), 0u) << uri;
        EXPECT_EQ(uri.find(' '), std::string::npos) << uri;
        std::string back;
        ASSERT_TRUE(setting_of(uri, back)) << uri;
        EXPECT_EQ(back, setting);
    }
    EXPECT_EQ(device_uri_for("NET,10.0.0.5,6101"), "mozelabel:NET,10.0.0.5,6101");
    std::string s;
    EXPECT_FALSE(setting_of("mozelabel:", s));
}

// What the web interface's "Network Printer" makes of HOST[:PORT]; ""
// where no printer may be made of it.
TEST(DeviceUri, SocketUrisAreNetSettings) {
    struct Case {
        const char *uri, *setting;
    } cases[] = {
        {"socket://10.0.0.5:6101/", "NET,10.0.0.5,6101"},
        {"socket://10.0.0.5:6101", "NET,10.0.0.5,6101"},
        {"socket://10.0.0.5/", "NET,10.0.0.5,9100"},
        {"socket://labels.example.org:9100/", "NET,labels.example.org,9100"},
        {"socket://10.0.0.5:9100/extra", ""},
        {"socket://user@10.0.0.5:9100/", ""},
        {"socket:///", ""},
        {"socket:", ""},
        {"ipp://10.0.0.5/ipp/print", ""},
        {"dnssd://Label%20Printer._pdl-datastream._tcp.local./", ""},
    };
    for (const Case &c : cases) {
        std::string got;
        const bool ok = setting_of(c.uri, got);
        EXPECT_EQ(ok ? got : std::string(), c.setting) << c.uri;
    }
}

// The BITMAP a page becomes, captured through a FILE port: each conversion
// as the SDK does it.
std::string bitmap_of(const GreyPage &page, Conversion conversion) {
    moze::test::TempDir dir;
    Printer *h = nullptr;
    EXPECT_EQ(PrinterCreator(&h, "ML-240"), 0);
    EXPECT_EQ(PortOpen(h, ("FILE," + dir.path("out.prn")).c_str()), 0);
    EXPECT_EQ(put_page_picture(h, 8, 0, page, conversion), 0);
    PortClose(h);
    PrinterDestroy(h);
    std::ifstream in(dir.path("out.prn"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PagePicture, ThresholdCutsAtMiddleGrey) {
    // 16 x 2: left half grey 100 (prints), right half grey 160 (does not).
    GreyPage p = page_of(16, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x) p.pixels[static_cast<std::size_t>(y) * 16 + x] = x < 8 ? 100 : 160;
    const std::string out = bitmap_of(p, Conversion::threshold);
    const std::string head = "BITMAP 8,0,2,2,0\r\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(out.substr(head.size()), std::string("\x00\xFF\x00\xFF", 4));
}

TEST(PagePicture, DiffusionKeepsTones) {
    // Flat 50 % grey: a threshold makes it all white or all black; diffusion
    // sets about half of the dots.
    GreyPage p = page_of(64, 64, 128);
    const std::string out = bitmap_of(p, Conversion::diffusion);
    const std::string head = "BITMAP 8,0,8,64,0\r\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    const std::string raster = out.substr(head.size());
    ASSERT_EQ(raster.size(), 8u * 64);
    int black = 0;
    for (unsigned char byte : raster)
        for (int bit = 0; bit < 8; ++bit) black += (byte >> bit & 1) == 0;
    EXPECT_GT(black, 64 * 64 * 4 / 10);
    EXPECT_LT(black, 64 * 64 * 6 / 10);
}

// A job PAPPL starts on two threads prints on the first only; the second
// waits until the first is done and then does nothing.
TEST(JobClaim, ASecondThreadWaitsAndPrintsNothing) {
    PrinterState state;
    ASSERT_TRUE(claim_job(&state, 7));
    EXPECT_TRUE(claim_job(&state, 7));  // the same thread again: its filter, then its job start
    std::atomic<int> second{-1};
    std::thread other([&] { second = claim_job(&state, 7) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(second.load(), -1) << "the second thread went on while the first printed";
    release_job(&state, 7);
    other.join();
    EXPECT_EQ(second.load(), 0);
    // Once printed, a job is never claimed again; another job is.
    std::thread late([&] { second = claim_job(&state, 7) ? 1 : 0; });
    late.join();
    EXPECT_EQ(second.load(), 0);
    EXPECT_TRUE(claim_job(&state, 8));
}

}  // namespace
