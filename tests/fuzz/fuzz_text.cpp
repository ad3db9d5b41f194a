// KVAD_TextPicture with fuzzed heights (huge ones too), rotations and style
// bits, in a few fonts (families, a file, none), over the rest of the input
// as text: invalid UTF-8, line breaks, marks and scripts of every kind.
// Each call refuses with a code and sends nothing, or sends one BITMAP of
// exactly the raster it announces, within the widest model (1680 dots).
// Refusals are the right ones: -1 exactly for what the arguments' rules
// refuse, -105 for a font that is not there.
#include <string>

#include "bitmap_check.h"
#include "fuzz.h"
#include "mozelabel/graphics.h"

namespace {

struct Setup {
    moze::test::FakePort port;
    moze::test::PrinterPtr printer = moze::test::printer_on(port, "ML-2100");
};

constexpr const char *kFonts[] = {
    "DejaVu Sans",      "WenQuanYi Micro Hei",
    "Noto Sans Arabic", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "No Such Family",   "",
};
constexpr int kMissingFonts = 2;  // the last ones

// Well-formed UTF-8 as the Unicode standard's table of byte sequences
// gives it: the lead byte fixes the length and the range of the second byte.
bool well_formed(const std::string &s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int length;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b <= 0x7F) length = 1;
        else if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b == 0xE0) length = 3, lo = 0xA0;
        else if (b == 0xED) length = 3, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF) length = 3;
        else if (b == 0xF0) length = 4, lo = 0x90;
        else if (b == 0xF4) length = 4, hi = 0x8F;
        else if (b >= 0xF1 && b <= 0xF3) length = 4;
        else return false;
        if (i + length > s.size()) return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Setup setup;
    FUZZ_CHECK(setup.printer != nullptr);
    moze::test::Reader in(data, size);
    const int font_index = in.byte() % (sizeof kFonts / sizeof kFonts[0]);
    // Mostly heights the library takes; with the first bit, any number.
    const std::uint8_t height_kind = in.byte();
    const std::int32_t height = (height_kind & 1) ? in.i32() : 4 + in.u16() % 997;
    const std::int32_t rotation = static_cast<std::int8_t>(in.byte());
    const std::uint8_t style_byte = in.byte();
    const int style = (style_byte & 0x80) ? static_cast<int>(static_cast<std::int8_t>(style_byte)) : style_byte & 0x0F;
    const std::string rest = in.rest();
    const auto text = moze::test::exact_string(rest.data(), rest.size());
    const std::string as_c_string(text.get());

    const int rc = moze::test::check_bitmap(setup.port, setup.printer.get(), size, [&](Printer *printer) {
        return KVAD_TextPicture(printer, 10, 20, kFonts[font_index], height, rotation, style, text.get());
    });
    const bool refused = height < 4 || height > 1000 || (style & ~7) != 0 || !well_formed(as_c_string);
    if (refused) {
        FUZZ_CHECK(rc == -1);
        return 0;
    }
    if (font_index >= static_cast<int>(sizeof kFonts / sizeof kFonts[0]) - kMissingFonts) FUZZ_CHECK(rc == -105);
    FUZZ_CHECK(rc == 0 || rc == -25 || rc == -105 || rc == -106);
    FUZZ_CHECK(rc != -105 || font_index >= static_cast<int>(sizeof kFonts / sizeof kFonts[0]) - kMissingFonts);
    return 0;
}
