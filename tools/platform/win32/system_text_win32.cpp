/*
 * Turns a system error code into one line of UTF-8, trimming the line breaks and spaces at the end
 * of the system's message.
 */
#include "platform/system_text.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace moze_platform {

std::string system_text(int code, int language) {
    wchar_t room[512] = {};
    // As FormatError asks: the language's default sublanguage, 0 for the user's.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
                       static_cast<DWORD>((language | 0x400) & 0xFFFF), room, sizeof room / sizeof room[0], nullptr);
    // No message was found or it did not fit the buffer, so the number itself is shown, as in
    // "system error 5".
    if (n == 0) return "system error " + std::to_string(code);
    std::wstring text(room, n);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return from_wide(text);
}

}  // namespace moze_platform
