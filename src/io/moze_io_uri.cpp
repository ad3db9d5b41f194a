#include <cstdio>
#include <cstring>

#include "io/moze_io_uri_internal.h"
#include "io/net_address.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

constexpr char kPrefix[] = "moze:/dev/bus/";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr int kMaxOptions = 8;
constexpr std::size_t kMaxUriLength = MOZE_URI_SIZE - 1;

// The options a setting string can give, in the order the URI lists them.
enum SettingOption { kBaudrate, kIp, kPort, kLocation, kPortnum, kFilename, kSettingOptions };
const char *const kSettingKeys[kSettingOptions] = {"baudrate", "ip", "port", "location", "portnum", "filename"};
constexpr char kDefaultNetPort[] = "9100";
constexpr char kRatePrefix[] = "BAUDRATE_";
// The fields a setting string is cut into, and the ones after the kind
// that a USB setting reads.
constexpr int kMaxFields = 10;
constexpr int kUsbFields = 3;

// Appends one formatted piece; on overflow the buffer keeps a NUL within
// its size, so a caller never gets an unterminated text back.
class UriWriter {
public:
    UriWriter(char *buffer, int size) : buffer_(buffer), size_(size) {}

    template <typename... Args>
    bool put(const char *format, Args... args) {
        const int room = size_ - used_;
        const int n = std::snprintf(buffer_ + used_, static_cast<std::size_t>(room), format, args...);
        if (n < 0 || n >= room) return false;
        used_ += n;
        return true;
    }

    int write(const char *bus, const char *device, const char *const *keys, const char *const *values,
              int count) {
        if (size_ <= 0) return MOZE_ERR_NO_BUFFER;
        if (!put("%s%s/%s", kPrefix, bus, device)) return MOZE_ERR_NO_BUFFER;
        bool first = true;
        for (int i = 0; i < count; ++i) {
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

bool is_blank(char c) { return c == ' '; }

void to_upper_ascii(char *text) {
    for (; *text; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int split_fields(char *text, char separator, int flags, char **fields, int max, int *count, int *consumed) {
    const std::size_t length = std::strlen(text);
    if (max < 1) return MOZE_ERR_PARAMETER;
    std::size_t pos = (text[0] == separator && separator != '\0') ? 1 : 0;
    int stored = 0;
    int result = 0;
    while (text[pos] != '\0') {
        if (flags & kSplitSkipLeadingBlanks) {
            while (is_blank(text[pos])) ++pos;
        }
        char *field = text + pos;
        // strchr finds a NUL separator at the end of the text; that ends
        // the text, it does not separate.
        char *next = separator != '\0' ? std::strchr(field, separator) : nullptr;
        if (next) {
            *next = '\0';
            pos = static_cast<std::size_t>(next - text) + 1;
        } else {
            pos = length;
        }
        if (flags & kSplitTrimTrailingBlanks) {
            std::size_t end = std::strlen(field);
            while (end > 0 && is_blank(field[end - 1])) field[--end] = '\0';
        }
        fields[stored++] = field;
        if (stored == max) {
            result = text[pos] != '\0' ? MOZE_ERR_NO_BUFFER : 0;
            break;
        }
    }
    if (count) *count = stored;
    if (consumed) *consumed = static_cast<int>(pos);
    return result;
}

int setting_to_uri(char *buffer, int size, char *setting, int *bad_field) {
    if (bad_field) *bad_field = 0;
    char *fields[kMaxFields] = {};
    int count = 0;
    const char *const start = setting;
    const std::size_t length = std::strlen(setting);
    char original[MOZE_URI_SIZE] = {};
    std::memcpy(original, setting, length < sizeof original ? length : sizeof original - 1);
    split_fields(setting, ',', kSplitSkipLeadingBlanks | kSplitTrimTrailingBlanks, fields, kMaxFields, &count,
                 nullptr);
    // The kind is named by the first three letters of the first field.
    constexpr std::size_t kKindLetters = 3;
    if (count < 1 || std::strlen(fields[0]) < kKindLetters) return MOZE_ERR_IO_SETTING;

    char kind[kKindLetters + 2] = {fields[0][0], fields[0][1], fields[0][2], '\0', '\0'};
    to_upper_ascii(kind);
    if (kind[0] == 'F') kind[kKindLetters] = 'E';  // "FIL..." is the bus "FILE"

    const char *values[kSettingOptions] = {};
    const char *device = nullptr;

    if (std::strcmp(kind, "COM") == 0 || std::strcmp(kind, "BSP") == 0) {
        if (count < 2) return MOZE_ERR_IO_SETTING;
        to_upper_ascii(fields[1]);
        const char *rate = std::strstr(fields[1], kRatePrefix);
        values[kBaudrate] = rate ? rate + (sizeof kRatePrefix - 1) : fields[1];
        device = fields[0];
    } else if (std::strcmp(kind, "NET") == 0) {
        if (count < 2) return MOZE_ERR_IO_SETTING;
        values[kIp] = fields[1];
        values[kPort] = count >= 3 ? fields[2] : kDefaultNetPort;
        // "NET,10.0.0.5," names a port and leaves it empty: refused like any
        // other bad port, not read as the default.
        if (count == 2) {
            std::size_t after = static_cast<std::size_t>(fields[1] - start) + std::strlen(fields[1]);
            while (after < sizeof original && original[after] == ' ') ++after;
            if (after < sizeof original && original[after] == ',') values[kPort] = "";
        }
        if (net_port_value(values[kPort]) < 0) {
            if (bad_field) *bad_field = 3;  // the third field
            return MOZE_ERR_IO_SETTING;
        }
    } else if (std::strcmp(kind, "USB") == 0) {
        for (int i = 1; i < count && i <= kUsbFields; ++i) {
            to_upper_ascii(fields[i]);
            if (starts_with(fields[i], "USB")) {
                values[kPortnum] = fields[i];
            } else if (starts_with(fields[i], "PORT")) {
                values[kLocation] = fields[i];
            } else {
                device = fields[i];
            }
        }
    } else if (std::strcmp(kind, "LPT") == 0) {
        device = fields[0];
    } else if (std::strcmp(kind, "FILE") == 0) {
        if (count < 2) return MOZE_ERR_IO_SETTING;
        values[kFilename] = fields[1];
    } else {
        return MOZE_ERR_UNSUPPORTED;
    }
    return moze_io_uri_get_str(buffer, size, kind, device, kSettingKeys, values, kSettingOptions);
}

}  // namespace moze

MOZE_API(int) moze_io_uri_from_str(moze_io_uri *uri, const char *text) {
    if (!uri || !text) return MOZE_ERR_PARAMETER;
    moze_io_uri_clear(uri);
    const std::size_t length = std::strlen(text);
    if (length > moze::kMaxUriLength) return MOZE_ERR_IO_SETTING;
    std::memcpy(uri->text, text, length + 1);

    char *pos = uri->text;
    if (length < moze::kPrefixLength || std::strncmp(pos, moze::kPrefix, moze::kPrefixLength) != 0) return MOZE_ERR_PARAMETER;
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
        char *equals = std::strchr(pos, '=');
        if (!equals) {
            // The rest is dropped. What is left must still be a URI: an
            // empty device cannot stand alone, nor can an empty value end it.
            if (uri->option_count == 0) return *uri->device == '\0' ? -1 : 0;
            return *uri->options[uri->option_count - 1].value == '\0' ? -1 : 0;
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
    const int count = uri->option_count < 0              ? 0
                      : uri->option_count > moze::kMaxOptions ? moze::kMaxOptions
                                                              : uri->option_count;
    for (int i = 0; i < count; ++i) {
        keys[i] = uri->options[i].key ? uri->options[i].key : "";
        values[i] = uri->options[i].value ? uri->options[i].value : "";
    }
    return moze::UriWriter(buffer, size)
        .write(uri->bus ? uri->bus : "", uri->device ? uri->device : "", keys, values, count);
}

MOZE_API(int) moze_io_uri_get_str(char *buffer, int size, const char *bus, const char *device,
                                  const char *const *keys, const char *const *values, int count) {
    if (!buffer || !bus) return MOZE_ERR_PARAMETER;
    if (count > 0 && (!keys || !values)) return MOZE_ERR_PARAMETER;
    return moze::UriWriter(buffer, size).write(bus, device ? device : "DEVICE", keys, values, count < 0 ? 0 : count);
}

MOZE_API(void) moze_io_uri_clear(moze_io_uri *uri) {
    if (uri) std::memset(uri, 0, sizeof *uri);
}

MOZE_API(const char *) moze_io_uri_get_option(const moze_io_uri *uri, const char *key) {
    if (!uri || !key) return nullptr;
    for (int i = 0; i < uri->option_count && i < moze::kMaxOptions; ++i) {
        const moze_io_uri_option &option = uri->options[i];
        if (option.key && std::strcmp(option.key, key) == 0) return option.value;
    }
    return nullptr;
}
