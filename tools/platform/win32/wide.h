// Between the tool's UTF-8 text and the system's UTF-16 and 8-bit code
// pages, for the Windows side of the platform layer.
#pragma once

#include <string>

namespace moze_platform {

std::wstring to_wide(const std::string &utf8);
std::string from_wide(const std::wstring &wide);

// 8-bit text in code_page as UTF-8, and UTF-8 as code_page's bytes
// (characters it lacks become '?').
std::string code_page_to_utf8(const std::string &bytes, unsigned code_page);
std::string utf8_to_code_page(const std::string &utf8, unsigned code_page);

}  // namespace moze_platform
