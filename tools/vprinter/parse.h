// Reading the fields of a label command: numbers, lengths, quoted text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moze_vp {

// Coordinates and counts beyond this are refused, so no arithmetic on them
// can overflow.
constexpr int64_t kMaxCoordinate = 1000000000;

std::string trim(const std::string &s);
// A line as it may be shown in the log: short, printable.
std::string shown(const std::string &s);
// Decoded text from `from` on, as it may be shown in the log: UTF-8, short,
// control characters escaped.
std::string shown(const std::vector<uint32_t> &text, size_t from);
// Splits the arguments of a command into `count` comma-separated fields. A
// field that starts with a double quote runs to the next one. With
// `rest_last` the last field is everything after the earlier ones, so that
// text holding quotes or commas stays whole.
bool split(const std::string &args, size_t count, bool rest_last, std::vector<std::string> &out);
// The text between the quotes of a quoted field.
bool unquote(const std::string &field, std::string &inner);
bool integer(const std::string &field, int64_t &value);
bool decimal(const std::string &text, double &value);
// A length field: "60mm", "60 mm", "480 dot" or inches ("2.5").
bool length_mm(const std::string &field, int dpi, double &mm);
// 0, 90, 180 or 270.
bool rotation(const std::string &field, int &degrees);

}  // namespace moze_vp
