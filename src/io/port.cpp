// The port object: creation from a setting or URI, destruction, and the
// twelve operations, each forwarded to the port's backend.
#include <cstring>
#include <new>

#include "io/backend.h"
#include "io/fast_thread_local.h"
#include "io/guarded.h"
#include "io/io_module.h"
#include "io/live_handles.h"
#include "io/setting_string.h"
#include "io/port_handles.h"
#include "mozelabel/moze_io_port.h"
#include "mozelabel/moze_io_uri.h"

namespace moze {
namespace {

constexpr int kPortSignature = 60;
// Settings shorter than this name no port.
constexpr std::size_t kShortestSetting = 3;

MOZE_FAST_THREAD_LOCAL const moze_io_port *t_port_in_call = nullptr;

// A port the library made and has not destroyed; nothing of it is read to
// tell.
bool valid(const moze_io_port *port) {
    return (port != nullptr && port == t_port_in_call) || handle_is_live(port, HandleKind::port);
}

// Signs a finished port and adds it to the live handles: 0, or -9 with the
// port released.
int publish_port(moze_io_port *port);

struct BusType {
    const char *bus;
    int type;
};
constexpr BusType kBusTypes[] = {
    {"COM", MOZE_PORT_SERIAL}, {"BSP", MOZE_PORT_SERIAL}, {"LPT", MOZE_PORT_LPT},
    {"USB", MOZE_PORT_USB},    {"NET", MOZE_PORT_NET},    {"FILE", MOZE_PORT_FILE},
};

constexpr int kNoPortType = -1;

// The port type a URI's bus names (case-sensitive), or kNoPortType.
int type_of_bus(const char *bus) {
    if (!bus) return kNoPortType;
    for (const BusType &row : kBusTypes) {
        if (std::strcmp(row.bus, bus) == 0) return row.type;
    }
    return kNoPortType;
}

// Makes a port of type with a fresh backend, without a signature and
// without a reference on the shared lock.
int make_port(moze_io_port **out, int type) {
    const BackendKind *kind = find_backend(type);
    if (!kind) return MOZE_ERR_UNSUPPORTED;
    moze_io_port *port = new (std::nothrow) moze_io_port{};
    if (!port) return MOZE_ERR_NO_BUFFER;
    port->type = type;
    moze_io_backend *backend = nullptr;
    const int made = kind->create(&backend);
    if (made != 0) {
        delete port;
        return made;
    }
    port->backend = backend;
    port->operations = moze_io_ops{moze_io_set_uri, moze_io_get_uri, moze_io_open,        moze_io_close,
                                   moze_io_kill,    moze_io_flush,   moze_io_set_timeout, moze_io_get_timeout,
                                   moze_io_write,   moze_io_read,    moze_io_readexist,   moze_io_control};
    *out = port;
    return 0;
}

// Releases a port's backend and the port; the backend's destroy result.
int release_port(moze_io_port *port) {
    const BackendKind *kind = find_backend(port->type);
    int result = MOZE_ERR_UNSUPPORTED;
    if (kind) result = kind->destroy(port->backend);
    port->signature = 0;
    delete port;
    return result;
}

int publish_port(moze_io_port *port) {
    port->signature = kPortSignature;
    {
        std::lock_guard<std::mutex> guard(library_lock());
        if (add_live_handle(port, HandleKind::port)) return 0;
    }
    release_port(port);
    return MOZE_ERR_NO_MEMORY;
}

int create_from_setting(moze_io_port **out, const char *setting) {
    if (!setting) return MOZE_ERR_IO_SETTING;
    char copy[MOZE_URI_SIZE] = {};
    std::strncpy(copy, setting, MOZE_URI_SIZE - 1);  // longer settings are cut
    if (std::strlen(copy) < kShortestSetting) return MOZE_ERR_IO_SETTING;

    moze_io_uri uri;
    if (moze_io_uri_from_str(&uri, copy) != 0) {
        char text[MOZE_URI_SIZE] = {};
        if (setting_to_uri(text, MOZE_URI_SIZE - 1, copy) != 0) return MOZE_ERR_IO_SETTING;
        if (moze_io_uri_from_str(&uri, text) != 0) return MOZE_ERR_IO_SETTING;
    }
    const int type = type_of_bus(uri.bus);
    if (type < 0) return MOZE_ERR_UNSUPPORTED;

    moze_io_port *port = nullptr;
    const int made = make_port(&port, type);
    if (made != 0) return made;

    char canonical[MOZE_URI_SIZE] = {};
    int result = moze_io_uri_to_str(&uri, canonical, sizeof canonical);
    if (result == 0) result = port->backend->set_uri(port->backend->state, canonical);
    if (result != 0) {
        release_port(port);
        return result;
    }
    if (const int published = publish_port(port)) return published;
    *out = port;
    return 0;
}

// Runs one operation between its trace lines.
template <typename Call>
int traced(const char *name, Call call) {
    return guarded([&] {
        trace_enter(name);
        const int result = guarded(call);
        trace_exit(name, result);
        return result;
    });
}

// One of the twelve operations: checks the port, sets *clear (an out
// count, when given) to 0, and returns what the backend's operation in the
// slot returns. The caller's out count is untouched for an invalid port.
template <typename Slot, typename... Args>
int dispatch(const char *name, moze_io_port *port, int *clear, Slot moze_io_backend::*slot, Args... args) {
    return traced(name, [&] {
        if (!valid(port)) return MOZE_ERR_INVALID_HANDLE;
        if (clear) *clear = 0;
        return (port->backend->*slot)(port->backend->state, args...);
    });
}

// Write and read: as dispatch, with the backend's count handed out only
// at the end, and the bytes moved written to the trace.
template <typename Slot, typename Byte>
int transfer(const char *name, moze_io_port *port, Slot moze_io_backend::*slot, Byte *buffer, int offset, int count,
             int *moved_out) {
    return traced(name, [&] {
        if (!valid(port)) return MOZE_ERR_INVALID_HANDLE;
        if (moved_out) *moved_out = 0;
        int moved = 0;
        const int result = (port->backend->*slot)(port->backend->state, buffer, offset, count, &moved);
        if (moved_out) *moved_out = moved;
        if (buffer && offset >= 0 && moved > 0) trace_dump(buffer + offset, moved);
        return result;
    });
}

}  // namespace

int kill_port_locked(moze_io_port *port) { return port->backend->kill(port->backend->state); }

const moze_io_port *set_port_in_call(const moze_io_port *port) {
    const moze_io_port *before = t_port_in_call;
    t_port_in_call = port;
    return before;
}

}  // namespace moze

using moze::dispatch;
using moze::traced;
using moze::transfer;
using moze::valid;

MOZE_API(int) moze_io_port_creator(moze_io_port **port, const char *setting) {
    return traced("moze_io_port_creator", [&] {
        if (!port) return MOZE_ERR_PARAMETER;
        if (const int error = moze::io_module_init()) return error;
        moze_io_port *made = nullptr;
        const int result = moze::create_from_setting(&made, setting);
        if (result != 0) {
            // A failed creation keeps no reference on the shared lock.
            moze::io_module_exit();
            return result;
        }
        *port = made;
        return 0;
    });
}

MOZE_API(int) moze_io_port_creator2(moze_io_port **port, int type) {
    return traced("moze_io_port_creator2", [&] {
        if (!port) return MOZE_ERR_PARAMETER;
        if (const int error = moze::io_module_init()) return error;
        moze_io_port *made = nullptr;
        const int result = moze::make_port(&made, type);
        if (result != 0) {
            moze::io_module_exit();
            return result;
        }
        // A port made here is complete: it takes its URI through
        // moze_io_set_uri and is released with moze_io_port_destroy.
        if (const int published = moze::publish_port(made)) {
            moze::io_module_exit();
            return published;
        }
        *port = made;
        return 0;
    });
}

MOZE_API(int) moze_io_port_destroy(moze_io_port *port) {
    return traced("moze_io_port_destroy", [&] {
        {
            std::lock_guard<std::mutex> guard(moze::library_lock());
            if (!moze::is_live_handle(port, moze::HandleKind::port)) return MOZE_ERR_INVALID_HANDLE;
            // A printer's port goes with its printer.
            if (moze::is_owned_handle(port)) return MOZE_ERR_PARAMETER;
            moze::remove_live_handle(port);
        }
        port->backend->close(port->backend->state);
        const int result = moze::release_port(port);
        moze::io_module_exit();
        return result;
    });
}

MOZE_API(int) moze_io_set_uri(moze_io_port *port, const char *uri) {
    return dispatch("moze_io_set_uri", port, nullptr, &moze_io_backend::set_uri, uri);
}

MOZE_API(int) moze_io_get_uri(moze_io_port *port, char *buffer, int size, int *length) {
    return dispatch("moze_io_get_uri", port, nullptr, &moze_io_backend::get_uri, buffer, size, length);
}

MOZE_API(int) moze_io_get_type(moze_io_port *port, int *type) {
    return traced("moze_io_get_type", [&] {
        if (!valid(port)) return MOZE_ERR_INVALID_HANDLE;
        if (!type) return MOZE_ERR_PARAMETER;
        *type = port->type;
        return 0;
    });
}

MOZE_API(int) moze_io_open(moze_io_port *port) {
    return dispatch("moze_io_open", port, nullptr, &moze_io_backend::open);
}

MOZE_API(int) moze_io_close(moze_io_port *port) {
    return dispatch("moze_io_close", port, nullptr, &moze_io_backend::close);
}

MOZE_API(int) moze_io_kill(moze_io_port *port) {
    // Another thread may be destroying the port: the lock is held from the
    // look-up to the end of the kill, so the port cannot go in between.
    return traced("moze_io_kill", [&] {
        std::lock_guard<std::mutex> guard(moze::library_lock());
        if (!moze::is_live_handle(port, moze::HandleKind::port)) return MOZE_ERR_INVALID_HANDLE;
        return moze::kill_port_locked(port);
    });
}

MOZE_API(int) moze_io_flush(moze_io_port *port) {
    return dispatch("moze_io_flush", port, nullptr, &moze_io_backend::flush);
}

MOZE_API(int) moze_io_set_timeout(moze_io_port *port, moze_io_timeout timeouts) {
    return dispatch("moze_io_set_timeout", port, nullptr, &moze_io_backend::set_timeout, timeouts);
}

MOZE_API(int) moze_io_get_timeout(moze_io_port *port, moze_io_timeout *timeouts) {
    return dispatch("moze_io_get_timeout", port, nullptr, &moze_io_backend::get_timeout, timeouts);
}

MOZE_API(int) moze_io_write(moze_io_port *port, const unsigned char *buffer, int offset, int count, int *written) {
    // Without a trace the backend's write is the last call, so that no frame
    // of this one waits for the system call's return (a mispredicted return
    // each). It sets *written itself at its end; it throws nothing.
    if (written && !moze::tracing() && valid(port)) {
        *written = 0;
        return port->backend->write(port->backend->state, buffer, offset, count, written);
    }
    return transfer("moze_io_write", port, &moze_io_backend::write, buffer, offset, count, written);
}

MOZE_API(int) moze_io_read(moze_io_port *port, unsigned char *buffer, int offset, int count, int *read) {
    return transfer("moze_io_read", port, &moze_io_backend::read, buffer, offset, count, read);
}

MOZE_API(int) moze_io_readexist(moze_io_port *port, unsigned char *buffer, int offset, int length, int *read) {
    return dispatch("moze_io_readexist", port, read, &moze_io_backend::readexist, buffer, offset, length, read);
}

MOZE_API(int) moze_io_control(moze_io_port *port, int id, int value, const unsigned char *in, int in_length,
                              unsigned char *out, int out_size, int *out_length) {
    return dispatch("moze_io_control", port, out_length, &moze_io_backend::control, id, value, in, in_length, out,
                    out_size, out_length);
}
