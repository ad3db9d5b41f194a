/*
 * Turns the arguments of a command into checked values, and raw or decoded text into short escaped
 * strings for the log. The arguments are first cut into fields at commas and quotes, and the
 * converters then take one field each. A converter returns false for a field it refuses instead of
 * throwing, so the caller has to test the result before using the output. Nothing is kept between
 * calls.
 */
#include "vprinter/parse.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace moze_vp {

std::string trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The limit counts characters of the text, not bytes of the result. The backslash itself is
// escaped, so an escape in the log cannot be mistaken for text that was sent that way.
std::string shown(const std::vector<uint32_t> &text, size_t from) {
    constexpr size_t kShownCharacters = 60;
    std::string out;
    for (size_t i = from; i < text.size() && i - from < kShownCharacters; ++i) {
        const uint32_t c = text[i];
        if (c < 0x20 || c == 0x7F || c == '\\' || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF) {
            char hex[16];
            std::snprintf(hex, sizeof hex, c < 0x100 ? "\\x%02X" : "\\u{%X}", static_cast<unsigned>(c));
            out += hex;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+4E2D becomes E4 B8 AD: the top 4 bits, then two groups of 6.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (text.size() > from + kShownCharacters) out += "...";
    return out;
}

std::string shown(const std::string &s) {
    std::string out;
    // Here the limit is on the output, so a last four-character escape can take it to 63.
    for (size_t i = 0; i < s.size() && out.size() < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (out.size() >= 60 && s.size() > 60) out += "...";
    return out;
}

// With count 3, the arguments 10, "a,b", 5 give three fields, the comma inside the quotes kept; a
// fourth field would make the result false. An empty field between two commas is accepted.
bool split(const std::string &args, size_t count, bool rest_last, std::vector<std::string> &out) {
    out.clear();
    size_t i = 0;
    const size_t n = args.size();
    auto skip = [&] {
        while (i < n && (args[i] == ' ' || args[i] == '\t')) ++i;
    };
    while (out.size() < count) {
        skip();
        if (rest_last && out.size() + 1 == count) {
            out.push_back(trim(args.substr(std::min(i, n))));
            return true;
        }
        if (i < n && args[i] == '"') {
            const size_t end = args.find('"', i + 1);
            if (end == std::string::npos) return false;
            // The quotes stay on the field, so that unquote can tell quoted text from bare text.
            out.push_back(args.substr(i, end - i + 1));
            i = end + 1;
            skip();
        } else {
            const size_t end = std::min(args.find(',', i), n);
            out.push_back(trim(args.substr(i, end - i)));
            i = end;
        }
        if (out.size() == count) break;
        if (i >= n || args[i] != ',') return false;
        ++i;
    }
    skip();
    return i >= n;
}

bool unquote(const std::string &field, std::string &inner) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return false;
    inner = field.substr(1, field.size() - 2);
    return true;
}

bool integer(const std::string &field, int64_t &value) {
    const std::string f = trim(field);
    // Twelve characters keep v far below the int64_t limit, so the range test at the end sees an
    // exact number.
    if (f.empty() || f.size() > 12) return false;
    size_t i = (f[0] == '-' || f[0] == '+') ? 1 : 0;
    if (i >= f.size()) return false;
    int64_t v = 0;
    for (; i < f.size(); ++i) {
        if (f[i] < '0' || f[i] > '9') return false;
        v = v * 10 + (f[i] - '0');
    }
    value = f[0] == '-' ? -v : v;
    return value >= -kMaxCoordinate && value <= kMaxCoordinate;
}

bool decimal(const std::string &text, double &value) {
    const std::string f = trim(text);
    if (f.empty() || f.size() > 20) return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(f.c_str(), &end);
    // Comparing end with the end of the text refuses trailing characters, as in 12x, and isfinite
    // refuses the inf and nan that strtod accepts.
    if (errno != 0 || end != f.c_str() + f.size() || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    value = v;
    return true;
}

bool length_mm(const std::string &field, int dpi, double &mm) {
    std::string f = trim(field);
    double scale = 25.4;
    auto ends = [&](const char *unit) {
        const size_t u = std::strlen(unit);
        if (f.size() < u || f.compare(f.size() - u, u, unit) != 0) return false;
        f = f.substr(0, f.size() - u);
        return true;
    };
    // A match also cuts the unit off f. At 203 dpi, 480 dot is 480 * 25.4 / 203, about 60.06 mm;
    // 2.5 without a unit is inches, 63.5 mm.
    if (ends("mm")) scale = 1;
    else if (ends("dot")) scale = 25.4 / dpi;
    double v = 0;
    if (!decimal(f, v)) return false;
    mm = v * scale;
    return true;
}

bool rotation(const std::string &field, int &degrees) {
    int64_t v = 0;
    if (!integer(field, v) || (v != 0 && v != 90 && v != 180 && v != 270)) return false;
    degrees = static_cast<int>(v);
    return true;
}

}  // namespace moze_vp
