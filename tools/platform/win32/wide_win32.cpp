#include "platform/win32/wide.h"

#include <windows.h>

namespace moze_platform {

namespace {

std::wstring decode(const std::string &bytes, unsigned code_page) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(code_page, 0, bytes.data(), size, &wide[0], length);
    return wide;
}

std::string encode(const std::wstring &wide, unsigned code_page) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // No "best fit": a character the code page lacks must not become one
    // that means something else in a name (a full-width backslash a
    // backslash). UTF-8 takes neither flags nor a replacement character.
    const bool utf8 = code_page == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char *fallback = utf8 ? nullptr : "?";
    const int length = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, fallback, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(code_page, flags, wide.data(), size, &bytes[0], length, fallback, nullptr);
    return bytes;
}

}  // namespace

std::wstring to_wide(const std::string &utf8) { return decode(utf8, CP_UTF8); }

std::string from_wide(const std::wstring &wide) { return encode(wide, CP_UTF8); }

std::string code_page_to_utf8(const std::string &bytes, unsigned code_page) {
    return from_wide(decode(bytes, code_page));
}

std::string utf8_to_code_page(const std::string &utf8, unsigned code_page) { return encode(to_wide(utf8), code_page); }

}  // namespace moze_platform
