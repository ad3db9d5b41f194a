// Which backend serves which port type, and what every backend shares: the
// kept URI and the control slot of backends without control ids.
#include "io/backend.h"

#include <algorithm>
#include <cstring>

#include "io/backends.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

// clang-format off
constexpr BackendKind kBackends[] = {
    {MOZE_PORT_SERIAL, SerialCreator, SerialDestroy},
    {MOZE_PORT_NET, net_backend_create, net_backend_destroy},
    {MOZE_PORT_LPT, lpt_create, lpt_destroy},
    {MOZE_PORT_FILE, file_port_create, file_port_destroy},
    {MOZE_PORT_USB, usb_create, usb_destroy},
};
// clang-format on

// get_uri copies this many bytes of the kept field when the buffer has
// room: the text, its NUL and zeros behind them.
constexpr int kUriCopy = MOZE_URI_SIZE - 1;

}  // namespace

const BackendKind *find_backend(int type) {
    for (const BackendKind &kind : kBackends) {
        if (kind.type == type) return &kind;
    }
    return nullptr;
}

int no_control(void *, int, int, const unsigned char *, int, unsigned char *, int, int *) {
    return MOZE_ERR_NOT_IMPLEMENTED;
}

int control_set_flag(unsigned char *flag, const unsigned char *in, int in_length) {
    if (!in || in_length <= 0) return MOZE_ERR_PARAMETER;
    *flag = in[0];
    return 0;
}

int control_get_flag(unsigned char flag, unsigned char *out, int out_size, int *out_length) {
    if (!out || out_size <= 0) return MOZE_ERR_NO_BUFFER;
    out[0] = flag;
    if (out_length) *out_length = 1;
    return 0;
}

int keep_uri(const moze_io_uri &parsed, char (&field)[kKeptUriSize], bool *set) {
    char canonical[kKeptUriSize] = {};
    const int result = moze_io_uri_to_str(&parsed, canonical, kKeptUriSize);
    if (result != 0) return result;
    std::memcpy(field, canonical, sizeof canonical);
    *set = true;
    return 0;
}

int copy_kept_uri(bool set, const char (&field)[kKeptUriSize], char *buffer, int size, int *length) {
    if (!buffer || size < 1) return MOZE_ERR_NO_BUFFER;
    const char *text = set ? field : "";
    const int used = static_cast<int>(std::strlen(text));
    if (used + 1 > size) {
        // Refused, not cut: a cut URI would name another device.
        buffer[0] = '\0';
        if (length) *length = 0;
        return MOZE_ERR_NO_BUFFER;
    }
    std::memset(buffer, 0, static_cast<std::size_t>(std::max(used + 1, std::min(size, kUriCopy))));
    std::memcpy(buffer, text, static_cast<std::size_t>(used));
    if (length) *length = used;
    return 0;
}

}  // namespace moze
