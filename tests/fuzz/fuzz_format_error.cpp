// FormatError and moze_io_format_error with any code, language, offset and
// size: a message lands inside [offset, size) of a buffer of exactly size
// bytes, NUL-terminated, or the call fails and leaves the rest alone.
#include <cstring>

#include "fuzz.h"
#include "mozelabel/moze_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    moze::test::Reader in(data, size);
    const int code = in.i32();
    const int language = in.i32();
    const int offset = static_cast<int>(static_cast<std::int16_t>(in.u16())) % 600;
    const int buffer_size = static_cast<int>(static_cast<std::int16_t>(in.u16())) % 600;
    const bool chinese_table = in.byte() & 1;

    const std::size_t block = buffer_size > 0 ? static_cast<std::size_t>(buffer_size) : 0;
    std::unique_ptr<char[]> buffer(new char[block]);
    std::memset(buffer.get(), '#', block);
    const int rc = chinese_table ? FormatError(code, language, buffer.get(), offset, buffer_size)
                                 : moze_io_format_error(code, buffer.get(), offset, buffer_size);
    if (offset < 0 || buffer_size < 0 || offset > buffer_size) {
        FUZZ_CHECK(rc == -1);
        for (std::size_t i = 0; i < block; ++i) FUZZ_CHECK(buffer[i] == '#');
        return 0;
    }
    // Bytes before the offset are never touched.
    for (int i = 0; i < offset; ++i) FUZZ_CHECK(buffer[static_cast<std::size_t>(i)] == '#');
    const char *room = buffer.get() + offset;
    const std::size_t room_size = static_cast<std::size_t>(buffer_size - offset);
    // A message, a room too small for it or a system that has none: the
    // room holds a NUL-terminated text either way.
    if (room_size > 0) FUZZ_CHECK(std::memchr(room, '\0', room_size) != nullptr);
    if (rc == 0) FUZZ_CHECK(std::strlen(room) > 0);
    return 0;
}
