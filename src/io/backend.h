// The backend record behind a port object: the backend's own state and its
// twelve operations, in the port's slot order, each taking the state where
// the port operation takes the port.
#pragma once

#include "mozelabel/moze_io_port.h"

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
    int (*write)(void *state, const unsigned char *buffer, int offset, int count, int *written);
    int (*read)(void *state, unsigned char *buffer, int offset, int count, int *read);
    int (*readexist)(void *state, unsigned char *buffer, int offset, int length, int *read);
    int (*control)(void *state, int id, int value, const unsigned char *in, int in_length, unsigned char *out,
                   int out_size, int *out_length);
};

namespace moze {

// Port types, chosen by the URI's bus.
enum PortType : int {
    kPortSerial = 0,
    kPortDevicePath = 1,
    kPortUsb = 2,
    kPortNetwork = 3,
    kPortFile = 4,
};

// One row per backend: how to make and release its record. A type without
// a row has no backend (creation gives -4).
struct BackendKind {
    int type;
    int (*create)(moze_io_backend **out);
    int (*destroy)(moze_io_backend *backend);
};

// The row for a port type, or null.
const BackendKind *find_backend(int type);

}  // namespace moze
