// The creators and destroy functions of the backends, one pair per port
// type, as the port object calls them.
#pragma once

struct moze_io_backend;

namespace moze {

// Network (type 3).
int net_backend_create(moze_io_backend **out);
int net_backend_destroy(moze_io_backend *backend);

}  // namespace moze
