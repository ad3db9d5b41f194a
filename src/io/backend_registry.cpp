// Which backend serves which port type. Each backend adds its row.
#include "io/backend.h"
#include "io/backends.h"

namespace moze {
namespace {

constexpr BackendKind kBackends[] = {
    {kPortSerial, SerialCreator, SerialDestory},
    {kPortNetwork, net_backend_create, net_backend_destroy},
    {kPortDevicePath, lpt_create, lpt_destroy},
    {kPortFile, file_port_create, file_port_destroy},
    {kPortUsb, usb_create, usb_destroy},
    {-1, nullptr, nullptr},  // end of the table
};

}  // namespace

const BackendKind *find_backend(int type) {
    for (const BackendKind &kind : kBackends) {
        if (kind.create && kind.type == type) return &kind;
    }
    return nullptr;
}

}  // namespace moze
