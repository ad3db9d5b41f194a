/*
 * On Windows this converts UTF-8 to code page 936 by way of UTF-16, sizing each buffer with a
 * first call; elsewhere the bytes pass through unchanged.
 */
#include "support/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace moze::test {

std::string native(const char *utf8) {
#ifdef _WIN32
    const int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], wide_length);
    const int length = WideCharToMultiByte(936, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(936, 0, wide.c_str(), -1, &out[0], length, nullptr, nullptr);
    // A length of -1 made both conversions include the terminating zero.
    out.resize(out.size() - 1);
    return out;
#else
    return utf8;
#endif
}

}  // namespace moze::test
