// Printers reach their port through PAPPL's device URI: "mozelabel:" and
// the SDK's setting string, with the characters a URI cannot hold
// percent-encoded ("mozelabel:NET,192.168.1.50,9100"). A network printer
// typed into the web interface's Add Printer page comes as
// "socket://HOST:PORT/", which is the SDK's "NET,HOST,PORT".
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace moze_pa {

constexpr const char *kDeviceScheme = "mozelabel";
constexpr const char *kSocketScheme = "socket";
constexpr int kDefaultSocketPort = 9100;
// A setting "queue:NAME" opens the print queue NAME (DriverPortOpen).
constexpr const char *kQueuePrefix = "queue:";

std::string device_uri_for(const std::string &setting);
// The setting of a device URI; false when it is neither of ours nor a
// socket URI with a host, or empty.
bool setting_of(const std::string &uri, std::string &setting);

// The USB label printers and print queues there are (pappl_devlist_cb_t).
bool list_devices(pappl_device_cb_t cb, void *data, pappl_deverror_cb_t err_cb, void *err_data);

// Registers both schemes with PAPPL ("socket" in place of PAPPL's own).
// Their device carries no connection: each job opens the port through the
// SDK, so that waiting for an absent printer and resending follow the
// SDK's rules, and the printer sees one connection, not two.
void register_device_scheme();

}  // namespace moze_pa
