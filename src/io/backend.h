// The backend record behind a port object: the backend's own state and its
// twelve operations, in the port's slot order, each taking the state where
// the port operation takes the port.
//
// A backend does not fill the twelve slots itself. It starts from a table
// of defaults and replaces only the slots where it behaves otherwise:
// - device_slots(): every slot of a backend whose state begins with a
//   moze_io_device (serial, device path, USB, file);
// - no_control: the control slot of a backend without control ids (-7).
// Its record is then made and released by create_backend / destroy_backend.
#pragma once

#include <new>

#include "mozelabel/moze_io_port.h"

struct moze_io_uri;

struct moze_io_backend {
    void *state;
    int (*set_uri)(void *state, const char *uri);
    int (*get_uri)(void *state, char *buffer, int size, int *length);
    int (*open)(void *state);
    int (*close)(void *state);
    int (*kill)(void *state);
    int (*flush)(void *state);
    int (*set_timeout)(void *state, moze_io_timeout timeouts);
    int (*get_timeout)(void *state, moze_io_timeout *timeouts);
    // Throws nothing, so that moze_io_write may hand the call on as its last
    // (io/port.cpp).
    int (*write)(void *state, const unsigned char *buffer, int offset, int count, int *written) noexcept;
    int (*read)(void *state, unsigned char *buffer, int offset, int count, int *read);
    int (*readexist)(void *state, unsigned char *buffer, int offset, int length, int *read);
    int (*control)(void *state, int id, int value, const unsigned char *in, int in_length, unsigned char *out,
                   int out_size, int *out_length);
};

namespace moze {

// One row per backend: how to make and release its record. A type without
// a row has no backend (creation gives -4).
struct BackendKind {
    int type;  // MOZE_PORT_SERIAL ... MOZE_PORT_FILE
    int (*create)(moze_io_backend **out);
    int (*destroy)(moze_io_backend *backend);
};

// The row for a port type, or null.
const BackendKind *find_backend(int type);

// The default slots of a device-file backend (state null): set_uri takes
// the URI's device part as the device path, get_uri gives the kept URI
// back, open, close, kill, flush, the timeouts and the transfers are the
// device-file layer's, control knows no id.
moze_io_backend device_slots();

// The control slot of a backend without control ids: -7.
int no_control(void *state, int id, int value, const unsigned char *in, int in_length, unsigned char *out, int out_size,
               int *out_length);

// What every backend refuses with -1 before it touches anything: a transfer
// of count bytes at buffer + offset, or a readexist room of length - offset
// bytes (length counted from the buffer's beginning), that would reach
// outside the caller's buffer. A null buffer is refused only when bytes
// would go to or come from it.
inline bool bad_transfer(const void *buffer, int offset, int count) {
    return offset < 0 || count < 0 || (!buffer && count > 0);
}
inline bool bad_room(const void *buffer, int offset, int length) {
    return offset < 0 || length < offset || (!buffer && length > offset);
}

// The two control requests of a one-byte flag: set it from in[0] (-1
// without input), or store it in out[0] and 1 in *out_length (-2 without
// room).
int control_set_flag(unsigned char *flag, const unsigned char *in, int in_length);
int control_get_flag(unsigned char flag, unsigned char *out, int out_size, int *out_length);

// The canonical URI a backend keeps, as every backend's set_uri stores it
// and its get_uri gives it back. 256 bytes: every URI that parses (at most
// 255 characters) fits with its NUL.
constexpr int kKeptUriSize = MOZE_URI_SIZE;

// Writes the canonical text of parsed into field (zero-padded) and sets
// *set. 0, or the code of moze_io_uri_to_str.
int keep_uri(const moze_io_uri &parsed, char (&field)[kKeptUriSize], bool *set);

// get_uri's rule: copies the kept text ("" when none is set) with its NUL,
// zero-padded to 255 bytes as far as the buffer reaches, and stores its
// length. A null or empty buffer gives -2 and is not touched; one too small
// for the text and its NUL gets "" and -2, with the length 0.
int copy_kept_uri(bool set, const char (&field)[kKeptUriSize], char *buffer, int size, int *length);

// Makes a backend record with the given slots and a value-initialised
// State, set up by init. 0, or -2 when memory runs out (nothing is left
// allocated then).
template <typename State>
int create_backend(moze_io_backend **out, const moze_io_backend &slots, void (*init)(State *state)) {
    if (!out) return MOZE_ERR_PARAMETER;
    moze_io_backend *backend = new (std::nothrow) moze_io_backend(slots);
    if (!backend) return MOZE_ERR_NO_BUFFER;
    State *state = new (std::nothrow) State{};
    if (!state) {
        delete backend;
        return MOZE_ERR_NO_BUFFER;
    }
    if (init) init(state);
    backend->state = state;
    *out = backend;
    return 0;
}

// Releases a record made by create_backend. release, when given, lets go
// of what the state holds before it is deleted. Always 0.
template <typename State>
int destroy_backend(moze_io_backend *backend, void (*release)(State *state) = nullptr) {
    if (!backend) return 0;
    State *state = static_cast<State *>(backend->state);
    if (state && release) release(state);
    delete state;
    delete backend;
    return 0;
}

}  // namespace moze
