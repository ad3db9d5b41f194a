// Port URIs: parse, write, look up options. Whatever the parser accepts,
// its canonical text must parse again to the same record and write the
// same text; writing never goes past the buffer it is given.
#include <cstring>
#include <string>

#include "fuzz.h"
#include "mozelabel/moze_io_uri.h"

namespace {

bool same_text(const char *a, const char *b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// The canonical text of a parsed record, checked at every buffer size
// around its length.
std::string canonical(const moze_io_uri &uri) {
    char buffer[256];
    FUZZ_CHECK(moze_io_uri_to_str(&uri, buffer, sizeof buffer) == 0);
    const std::size_t length = std::strlen(buffer);
    FUZZ_CHECK(length <= 255);
    auto exact = moze::test::exact_block(buffer, length + 1);
    char *room = reinterpret_cast<char *>(exact.get());
    FUZZ_CHECK(moze_io_uri_to_str(&uri, room, static_cast<int>(length) + 1) == 0);
    FUZZ_CHECK(std::strcmp(room, buffer) == 0);
    if (length > 0) {
        auto short_block = moze::test::exact_block(buffer, length);
        FUZZ_CHECK(moze_io_uri_to_str(&uri, reinterpret_cast<char *>(short_block.get()), static_cast<int>(length)) ==
                   -2);
    }
    return std::string(buffer, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    moze::test::Reader in(data, size);
    // The first byte's low bit: a key to look up comes first, ended by a NUL.
    const bool with_key = in.byte() & 1;
    std::string text = in.rest(), key;
    if (with_key) {
        const std::size_t nul = text.find('\0');
        key = text.substr(0, nul);
        text = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    }
    auto copy = moze::test::exact_string(text.data(), text.size());
    moze_io_uri uri;
    const int rc = moze_io_uri_from_str(&uri, copy.get());
    const std::size_t length = std::strlen(copy.get());
    if (length > 255) {
        FUZZ_CHECK(rc == -301);
        return 0;
    }
    FUZZ_CHECK(rc == 0 || rc == -1);
    if (rc != 0) return 0;
    FUZZ_CHECK(uri.option_count >= 0 && uri.option_count <= 8);

    const std::string first = canonical(uri);
    FUZZ_CHECK(first.size() <= length);
    moze_io_uri again;
    FUZZ_CHECK(moze_io_uri_from_str(&again, first.c_str()) == 0);
    FUZZ_CHECK(same_text(uri.bus, again.bus));
    FUZZ_CHECK(same_text(uri.device, again.device));
    FUZZ_CHECK(uri.option_count == again.option_count);
    for (int i = 0; i < uri.option_count; ++i) {
        FUZZ_CHECK(same_text(uri.options[i].key, again.options[i].key));
        FUZZ_CHECK(same_text(uri.options[i].value, again.options[i].value));
    }
    FUZZ_CHECK(canonical(again) == first);

    // The same text from the parts, without a record.
    const char *keys[8], *values[8];
    for (int i = 0; i < uri.option_count; ++i) {
        keys[i] = uri.options[i].key;
        values[i] = uri.options[i].value;
    }
    char parts[256];
    FUZZ_CHECK(moze_io_uri_get_str(parts, sizeof parts, uri.bus, uri.device, keys, values, uri.option_count) == 0);
    FUZZ_CHECK(first == parts);

    // Lookup: the first option with exactly that key.
    for (int i = 0; i < uri.option_count; ++i) {
        const char *found = moze_io_uri_get_option(&uri, uri.options[i].key);
        int first_match = 0;
        while (std::strcmp(uri.options[first_match].key, uri.options[i].key) != 0) ++first_match;
        FUZZ_CHECK(found == uri.options[first_match].value);
    }
    if (with_key) {
        const char *found = moze_io_uri_get_option(&uri, key.c_str());
        const char *expected = nullptr;
        for (int i = 0; i < uri.option_count && !expected; ++i)
            if (std::strcmp(uri.options[i].key, key.c_str()) == 0) expected = uri.options[i].value;
        FUZZ_CHECK(found == expected);
    }
    return 0;
}
