// Setting strings ("COM1,9600", "NET,10.0.0.5") turned into port URI text.
#include <cstring>

#include "io/setting_string.h"
#include "io/net_address.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

// The options a setting string can give, in the order the URI lists them.
enum SettingOption { kBaudrate, kIp, kPort, kLocation, kPortnum, kFilename, kSettingOptions };
const char *const kSettingKeys[kSettingOptions] = {"baudrate", "ip", "port", "location", "portnum", "filename"};
constexpr char kDefaultNetPort[] = "9100";
constexpr char kRatePrefix[] = "BAUDRATE_";
// The fields a setting string is cut into, and the ones after the kind
// that a USB setting reads.
constexpr int kMaxFields = 10;
constexpr int kUsbFields = 3;

bool is_blank(char c) { return c == ' '; }

void to_upper_ascii(char *text) {
    for (; *text; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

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
    split_fields(setting, ',', kSplitSkipLeadingBlanks | kSplitTrimTrailingBlanks, fields, kMaxFields, &count, nullptr);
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
