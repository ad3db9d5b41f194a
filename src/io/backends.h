// The creators and destroy functions of the backends, one pair per port
// type, as the port object calls them.
#pragma once

struct moze_io_backend;
