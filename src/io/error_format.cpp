#include "io/error_format.h"

#include <cstring>

#include "mozelabel/moze_constants.h"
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

// Ascending and without repeats, so that no code has two messages.
constexpr bool rows_ascend() {
    for (std::size_t i = 1; i < sizeof kMessages / sizeof kMessages[0]; ++i)
        if (kMessages[i - 1].code >= kMessages[i].code) return false;
    return true;
}
static_assert(rows_ascend(), "message rows must ascend by code");

// The length of text without the line ends the system puts after a message.
int without_line_end(const char *text, int length) {
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    return length;
}

}  // namespace

const char *library_message(int code, int language) {
    for (const MessageRow &row : kMessages) {
        if (row.code == code) return language == MOZE_LANG_CHINESE ? row.chinese : row.english;
    }
    return language == MOZE_LANG_CHINESE ? "未知错误!" : "Printer Unknown Error!";
}

int format_error(int code, int language, char *buffer, int offset, int size) {
    // A negative room would put the message before or past the caller's buffer.
    if (!buffer || size < 0 || offset < 0 || offset > size) return MOZE_ERR_PARAMETER;
    char *room = buffer + offset;
    const int room_size = size - offset;
    std::memset(room, 0, static_cast<std::size_t>(room_size));

    if (language == MOZE_LANG_AUTO && code <= MOZE_OK) language = os::user_default_language_id() & 0x3FF;

    if (code <= MOZE_OK) {
        const char *message = library_message(code, language);
        const std::size_t length = std::strlen(message);
        if (length + 1 > static_cast<std::size_t>(room_size)) return MOZE_ERR_NO_BUFFER;
        std::memcpy(room, message, length + 1);
        return 0;
    }

    int error = 0;
    os::set_last_error(0);
    int count = os::system_message(code, language, room, room_size, &error);
    if (count == 0) {
        // Whatever a failed formatter left behind is not a message.
        std::memset(room, 0, static_cast<std::size_t>(room_size));
        // The system may have wanted room only for the line end dropped below.
        char wider[1024];
        int ignored = 0;
        const int wide_count = room_size + 2 <= static_cast<int>(sizeof wider)
                                   ? os::system_message(code, language, wider, room_size + 2, &ignored)
                                   : 0;
        if (wide_count == 0 || without_line_end(wider, wide_count) + 1 > room_size) return error;
        count = without_line_end(wider, wide_count);
        std::memcpy(room, wider, static_cast<std::size_t>(count));
        return count;
    }
    // System messages end in CR LF on Windows; the library's own have no line end.
    count = without_line_end(room, count);
    room[count] = '\0';
    return count;
}

}  // namespace moze

MOZE_API(int) moze_io_format_error(int code, char *buffer, int offset, int size) {
    return moze::format_error(code, 0, buffer, offset, size);
}
