// The columns the tool's text (platform/text.h) takes on a terminal or a
// console, for its tables: an East Asian wide character (Chinese,
// Japanese, Korean, full-width forms) takes two, any other one. Bytes that
// are not UTF-8 take one each.
#pragma once

#include <cstddef>
#include <string>

namespace moze_cli {

std::size_t text_columns(const std::string &text);

// text and the spaces that fill it out to columns (none when it is as wide
// already).
std::string padded(const std::string &text, std::size_t columns);

}  // namespace moze_cli
