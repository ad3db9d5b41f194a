#include <cstdio>
#include <cstring>

#include "io/setting_string.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

constexpr char kPrefix[] = "moze:/dev/bus/";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr int kMaxOptions = 8;
constexpr std::size_t kMaxUriLength = MOZE_URI_SIZE - 1;

// Appends one formatted piece; on overflow the buffer keeps a NUL within
// its size, so a caller never gets an unterminated text back.
class UriWriter {
public:
    UriWriter(char *buffer, int size) : buffer_(buffer), size_(size) {}

    template <typename... Args>
    bool put(const char *format, Args... args) {
        // room counts the NUL while n does not, so a piece fits only when n is below room: with
        // room 5, four characters go in and five are refused.
        const int room = size_ - used_;
        const int n = std::snprintf(buffer_ + used_, static_cast<std::size_t>(room), format, args...);
        if (n < 0 || n >= room) return false;
        used_ += n;
        return true;
    }

    int write(const char *bus, const char *device, const char *const *keys, const char *const *values, int count) {
        // A size of 0 or less must stop here, since put would turn a negative room into a huge
        // size_t.
        if (size_ <= 0) return MOZE_ERR_NO_BUFFER;
        if (!put("%s%s/%s", kPrefix, bus, device)) return MOZE_ERR_NO_BUFFER;
        bool first = true;
        for (int i = 0; i < count; ++i) {
            // A null value drops its option, and first stays true until one is written: a null ip
            // followed by port 9100 gives ?port=9100.
            if (!values[i]) continue;
            if (!put(first ? "?%s=%s" : "+%s=%s", keys[i] ? keys[i] : "", values[i])) return MOZE_ERR_NO_BUFFER;
            first = false;
        }
        return 0;
    }

private:
    char *buffer_;
    int size_;
    int used_ = 0;
};

}  // namespace

}  // namespace moze

MOZE_API(int) moze_io_uri_from_str(moze_io_uri *uri, const char *text) {
    if (!uri || !text) return MOZE_ERR_PARAMETER;
    // Cleared before the length check, so a text that is too long leaves an empty struct; a later
    // failure leaves the parts already parsed.
    moze_io_uri_clear(uri);
    const std::size_t length = std::strlen(text);
    if (length > moze::kMaxUriLength) return MOZE_ERR_IO_SETTING;
    std::memcpy(uri->text, text, length + 1);

    char *pos = uri->text;
    if (length < moze::kPrefixLength || std::strncmp(pos, moze::kPrefix, moze::kPrefixLength) != 0)
        return MOZE_ERR_PARAMETER;
    pos += moze::kPrefixLength;

    // Bus: up to the next "/".
    if (*pos == '\0') return MOZE_ERR_PARAMETER;
    char *slash = std::strchr(pos, '/');
    if (!slash) return MOZE_ERR_PARAMETER;
    *slash = '\0';
    uri->bus = pos;
    pos = slash + 1;

    // Device: up to the next "?".
    if (*pos == '\0') return MOZE_ERR_PARAMETER;
    char *question = std::strchr(pos, '?');
    uri->device = pos;
    if (!question) return 0;
    *question = '\0';
    pos = question + 1;

    for (;;) {
        // Key: up to the next "=". Text without one ends the URI.
        if (*pos == '\0') return MOZE_ERR_PARAMETER;
        // The key runs to the next "=" whatever lies between, so a=1+b+c=2 yields the keys a and
        // b+c.
        char *equals = std::strchr(pos, '=');
        if (!equals) {
            // The rest is dropped. What is left must still be a URI: an
            // empty device cannot stand alone, nor can an empty value end it.
            if (uri->option_count == 0) return *uri->device == '\0' ? MOZE_ERR_PARAMETER : 0;
            return *uri->options[uri->option_count - 1].value == '\0' ? MOZE_ERR_PARAMETER : 0;
        }
        *equals = '\0';
        if (uri->option_count >= moze::kMaxOptions) return MOZE_ERR_PARAMETER;
        moze_io_uri_option &option = uri->options[uri->option_count];
        option.key = pos;
        pos = equals + 1;

        // Value: up to the next "+".
        if (*pos == '\0') return MOZE_ERR_PARAMETER;
        char *plus = std::strchr(pos, '+');
        option.value = pos;
        // Counted only now that both pointers are set. A value may be empty in the middle, as in
        // a=+b=1, but not at the end.
        ++uri->option_count;
        if (!plus) return 0;
        *plus = '\0';
        pos = plus + 1;
    }
}

MOZE_API(int) moze_io_uri_to_str(const moze_io_uri *uri, char *buffer, int size) {
    if (!uri || !buffer) return MOZE_ERR_PARAMETER;
    const char *keys[moze::kMaxOptions];
    const char *values[moze::kMaxOptions];
    const int count = uri->option_count < 0                   ? 0
                      : uri->option_count > moze::kMaxOptions ? moze::kMaxOptions
                                                              : uri->option_count;
    // Nulls become empty strings because write skips a null value: an option with a key alone
    // comes out as key= instead of vanishing.
    for (int i = 0; i < count; ++i) {
        keys[i] = uri->options[i].key ? uri->options[i].key : "";
        values[i] = uri->options[i].value ? uri->options[i].value : "";
    }
    return moze::UriWriter(buffer, size)
        .write(uri->bus ? uri->bus : "", uri->device ? uri->device : "", keys, values, count);
}

MOZE_API(int) moze_io_uri_get_str(char *buffer, int size, const char *bus, const char *device, const char *const *keys,
                                  const char *const *values, int count) {
    if (!buffer || !bus) return MOZE_ERR_PARAMETER;
    if (count > 0 && (!keys || !values)) return MOZE_ERR_PARAMETER;
    return moze::UriWriter(buffer, size).write(bus, device ? device : "DEVICE", keys, values, count < 0 ? 0 : count);
}

MOZE_API(void) moze_io_uri_clear(moze_io_uri *uri) {
    if (uri) std::memset(uri, 0, sizeof *uri);
}

MOZE_API(const char *) moze_io_uri_get_option(const moze_io_uri *uri, const char *key) {
    if (!uri || !key) return nullptr;
    // The first of duplicate keys wins. For a parsed URI the result points into its text, so it
    // lasts no longer than the struct's contents.
    for (int i = 0; i < uri->option_count && i < moze::kMaxOptions; ++i) {
        const moze_io_uri_option &option = uri->options[i];
        if (option.key && std::strcmp(option.key, key) == 0) return option.value;
    }
    return nullptr;
}
