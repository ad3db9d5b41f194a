/*
 * Turns a system code into text without trailing blanks or line ends; a code that yields no
 * message becomes, for instance, "system error 5", so the result is not empty then.
 */
#include "platform/system_text.h"

#include "mozex/mozex.h"

namespace moze_platform {

std::string system_text(int code, int language) {
    char room[512] = {};
    int error = 0;
    const int n = moze::os::system_message(code, language, room, sizeof room, &error);
    if (n <= 0) return "system error " + std::to_string(code);
    std::string text(room, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace moze_platform
