// The status byte in words. The words are written in UTF-8; the Windows
// build stores them in code page 936, as the messages of FormatError.
#include <cstring>

#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_error.h"
#include "os/os.h"

namespace {

struct StatusWord {
    int bit;
    const char *english;
    const char *chinese;
};

// clang-format off
constexpr StatusWord kWords[] = {
    {MOZE_STATUS_HEAD_OPEN, "head open", "打印头打开"},
    {MOZE_STATUS_PAPER_JAM, "paper jam", "卡纸"},
    {MOZE_STATUS_OUT_OF_PAPER, "out of paper", "缺纸"},
    {MOZE_STATUS_OUT_OF_RIBBON, "out of ribbon", "缺碳带"},
    {MOZE_STATUS_PAUSED, "paused", "暂停"},
    {MOZE_STATUS_PRINTING, "printing", "正在打印"},
    {MOZE_STATUS_COVER_OPEN, "cover open", "机盖打开"},
    {MOZE_STATUS_OTHER_ERROR, "other error", "其他错误"},
};
// clang-format on

}  // namespace

MOZE_API(int) FormatStatus(int status, int language, char *buffer, int size) {
    if (!buffer || size < 0 || status < 0 || status > 0xFF) return MOZE_ERR_PARAMETER;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (language == MOZE_LANG_AUTO) language = moze::os::user_default_language_id() & 0x3FF;
    const bool chinese = language == MOZE_LANG_CHINESE;
    // "、" is how Chinese lists things; English takes a comma.
    const char *separator = chinese ? "、" : ", ";

    std::size_t length = 0;
    auto add = [&](const char *text) {
        const std::size_t n = std::strlen(text);
        if (length + n + 1 > static_cast<std::size_t>(size)) return false;
        std::memcpy(buffer + length, text, n);
        length += n;
        return true;
    };
    bool fits = true;
    if (status == 0) fits = add(chinese ? "就绪" : "ready");
    for (const StatusWord &word : kWords) {
        if (!fits || !(status & word.bit)) continue;
        fits = (length == 0 || add(separator)) && add(chinese ? word.chinese : word.english);
    }
    if (!fits) {
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        return MOZE_ERR_NO_BUFFER;
    }
    return 0;
}
