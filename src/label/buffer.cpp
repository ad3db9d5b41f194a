/*
 * Collects command text in one growable byte area per context until it is sent. Bytes from length
 * up to capacity are kept zero: growth clears what it adds, a cut line is wiped, and dropping sent
 * bytes clears the tail. All growth ends in enlarge, which may move the area, so a pointer into it
 * must be taken again afterwards. The growth functions report a shortage as -9, and the appending
 * ones turn it into -2.
 */
#include "label/buffer.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "label/line_format.h"
#include "mozelabel/moze_constants.h"

namespace moze {
namespace {

constexpr std::size_t kStep = static_cast<std::size_t>(kCommandBufferStep);

// Enlarges the data area by extra bytes (zeroed). 0 or -9, buffer unchanged on failure.
int enlarge(LabelContext *context, std::size_t extra) {
    CommandBuffer &buffer = context->buffer;
    // Capacity is a 32-bit signed count. Comparing extra with what is left below its maximum
    // avoids an addition that could itself overflow.
    if (extra > static_cast<std::size_t>(INT32_MAX - buffer.capacity)) return MOZE_ERR_NO_MEMORY;
    const std::size_t old_size = static_cast<std::size_t>(buffer.capacity);
    const std::size_t new_size = old_size + extra;
    // The result goes into its own pointer because a failed realloc leaves the old block
    // allocated, and buffer.data must go on owning it.
    auto *data = static_cast<unsigned char *>(std::realloc(buffer.data, new_size));
    if (data == nullptr) return MOZE_ERR_NO_MEMORY;
    std::memset(data + old_size, 0, extra);
    buffer.data = data;
    buffer.capacity = static_cast<std::int32_t>(new_size);
    return 0;
}

// 1 and 128 give 128, and 129 gives 256. SIZE_MAX reports overflow; it is not a multiple of 128,
// so it cannot be mistaken for a real result.
std::size_t round_up_to_step(std::size_t n) {
    if (n > SIZE_MAX - (kStep - 1)) return SIZE_MAX;
    return (n + kStep - 1) / kStep * kStep;
}

// Formats a line of n bytes behind the waiting ones, where n bytes are
// free: in place when its NUL fits too, else through an area of its own.
int format_in_room(LabelContext *context, std::size_t n, const char *format, va_list args) {
    CommandBuffer &buffer = context->buffer;
    char *end = reinterpret_cast<char *>(buffer.data + buffer.length);
    // vsnprintf writes a NUL after the n characters, so formatting in place needs n + 1 free
    // bytes. With 128 bytes free and a line of 128, the NUL would land past the end of the area;
    // the line is then built apart and copied without it.
    if (static_cast<std::size_t>(free_space(context)) > n) {
        std::vsnprintf(end, n + 1, format, args);
    } else {
        auto *line = static_cast<char *>(std::malloc(n + 1));
        if (line == nullptr) return MOZE_ERR_NO_BUFFER;
        std::vsnprintf(line, n + 1, format, args);
        std::memcpy(end, line, n);
        std::free(line);
    }
    buffer.length += static_cast<std::int32_t>(n);
    return 0;
}

}  // namespace

int check_label_model(const LabelContext *context) {
    return takes_label_language(context->model_word) ? 0 : MOZE_ERR_MODEL_TYPE;
}

// Grows by one step, not by what is missing: with 20 bytes free and a threshold of 32, 148 are
// free afterwards. A threshold above 128 would therefore not be guaranteed.
int ReserveLineSpace(LabelContext *context, int threshold) {
    if (free_space(context) >= threshold) return 0;
    return enlarge(context, kStep);
}

int GrowCommandBuffer(LabelContext *context, std::size_t needed) {
    if (needed == 0) return 0;
    const std::size_t step = round_up_to_step(needed);
    if (step == SIZE_MAX) return MOZE_ERR_NO_MEMORY;
    return enlarge(context, step);
}

int reserve_for_content(LabelContext *context, std::size_t content_length) {
    if (content_length > SIZE_MAX - kContentReserve) return MOZE_ERR_NO_MEMORY;
    const std::size_t needed = content_length + kContentReserve;
    if (static_cast<std::size_t>(free_space(context)) >= needed) return 0;
    // Asks for the whole need, not the shortfall: content of 100 bytes with 131 free needs 132, so
    // the buffer grows by 256.
    return GrowCommandBuffer(context, needed);
}

int check_line_text(const char *text) {
    if (text == nullptr) return MOZE_ERR_PARAMETER;
    return std::strpbrk(text, "\r\n") != nullptr ? MOZE_ERR_PARAMETER : 0;
}

int begin_content_command(Printer *printer, const char *content) {
    int rc = check_open_printer(printer);
    if (rc != 0) return rc;
    // The growth's result is dropped because append_line makes room again and reports a shortage
    // itself. The step runs before the model check, so a command refused with -3 may still have
    // enlarged the buffer.
    if (content != nullptr) reserve_for_content(printer->context, std::strlen(content));
    rc = check_label_model(printer->context);
    return rc != 0 ? rc : check_line_text(content);
}

int begin_fixed_command(Printer *printer, int threshold) {
    int rc = check_open_printer(printer);
    if (rc == 0) rc = ReserveLineSpace(printer->context, threshold);
    return rc != 0 ? rc : check_label_model(printer->context);
}

int ensure_room(LabelContext *context, std::size_t n) {
    if (context->buffer.data == nullptr) return MOZE_ERR_NO_BUFFER;
    const std::size_t free = static_cast<std::size_t>(free_space(context));
    if (free >= n) return 0;
    // Only the shortfall is requested: 50 bytes wanted with 10 free asks for 40, which becomes
    // 128. This can leave exactly n bytes free, with no place for a NUL.
    return GrowCommandBuffer(context, n - free) == 0 ? 0 : MOZE_ERR_NO_BUFFER;
}

int append_bytes(LabelContext *context, const void *bytes, std::size_t n) {
    const int rc = ensure_room(context, n);
    if (rc != 0) return rc;
    // Skipping an empty append lets bytes be null when n is 0, which memcpy does not allow.
    if (n != 0) std::memcpy(context->buffer.data + context->buffer.length, bytes, n);
    context->buffer.length += static_cast<std::int32_t>(n);
    return 0;
}

int append_line(LabelContext *context, const char *format, ...) {
    CommandBuffer &buffer = context->buffer;
    if (buffer.data == nullptr) return MOZE_ERR_NO_BUFFER;
    // The line is formatted where it goes: the room reserved before it
    // usually holds it, with a zero byte behind it.
    const std::size_t free = static_cast<std::size_t>(free_space(context));
    char *end = reinterpret_cast<char *>(buffer.data + buffer.length);
    va_list args;
    va_start(args, format);
    // First attempt, straight into the free area. The arguments are consumed by each pass, so
    // every later pass starts them again.
    std::size_t n = format_line(end, free, format, args);
    va_end(args);
    if (n < free) {
        buffer.length += static_cast<std::int32_t>(n);
        return 0;
    }
    // The cut line goes; the buffer grows as appending the whole line
    // needs, and it is formatted again at its full length.
    std::memset(end, 0, free);
    // format_line gave no length for this format, so vsnprintf measures it with a null target and
    // writes nothing.
    if (n == kNotPlainFormat) {
        va_start(args, format);
        const int length = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (length < 0) return MOZE_ERR_NO_BUFFER;
        n = static_cast<std::size_t>(length);
    }
    if (n > static_cast<std::size_t>(INT32_MAX)) return MOZE_ERR_NO_BUFFER;
    // If this fails, length has not moved and the free area is already wiped, so the waiting lines
    // are intact.
    int rc = ensure_room(context, n);
    if (rc == 0) {
        va_start(args, format);
        rc = format_in_room(context, n, format, args);
        va_end(args);
    }
    return rc;
}

// With 10 bytes waiting and 4 written, the last 6 move to the front, bytes 6 to 9 are zeroed and
// length becomes 6. Zero or a negative count changes nothing, and a count above length empties the
// buffer. The ranges can overlap, hence memmove.
void drop_sent(CommandBuffer &buffer, int written) {
    if (written <= 0) return;
    if (written > buffer.length) written = buffer.length;
    const std::int32_t rest = buffer.length - written;
    std::memmove(buffer.data, buffer.data + written, static_cast<std::size_t>(rest));
    std::memset(buffer.data + rest, 0, static_cast<std::size_t>(written));
    buffer.length = rest;
}

}  // namespace moze
