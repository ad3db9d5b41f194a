#include "io/error_format.h"

#include <cstring>

#include "mozelabel/moze_error.h"
#include "os/os.h"

namespace moze {
namespace {

struct MessageRow {
    int code;
    const char *english;
    const char *chinese;
};

constexpr MessageRow kMessages[] = {
#define MOZE_MESSAGE(code, english, chinese) {code, english, chinese},
#include "io/error_messages.inc"
#undef MOZE_MESSAGE
};

constexpr int kLangChinese = 4;

}  // namespace

const char *library_message(int code, int language) {
    for (const MessageRow &row : kMessages) {
        if (row.code == code) return language == kLangChinese ? row.chinese : row.english;
    }
    return language == kLangChinese ? "未知错误!" : "Printer Unknown Error!";
}

int format_error(int code, int language, char *buffer, int offset, int size) {
    // A negative room would put the message before or past the caller's buffer.
    if (!buffer || size < 0 || offset < 0 || offset > size) return -1;
    char *room = buffer + offset;
    const int room_size = size - offset;
    std::memset(room, 0, static_cast<std::size_t>(room_size));

    if (language == 0 && code <= 0) language = os::user_default_language_id() & 0x3FF;

    if (code <= 0) {
        const char *message = library_message(code, language);
        const std::size_t length = std::strlen(message);
        if (length + 1 > static_cast<std::size_t>(room_size)) return -2;
        std::memcpy(room, message, length + 1);
        return 0;
    }

    int error = 0;
    os::set_last_error(0);
    const int count = os::system_message(code, language, room, room_size, &error);
    if (count == 0) {
        // Whatever a failed formatter left behind is not a message.
        std::memset(room, 0, static_cast<std::size_t>(room_size));
        return error;
    }
    return count;
}

}  // namespace moze

MOZE_API(int) moze_io_format_error(int code, char *buffer, int offset, int size) {
    return moze::format_error(code, 0, buffer, offset, size);
}
