// Printers reach their port through PAPPL's device URI: "mozelabel:" and
// the SDK's setting string, with the characters a URI cannot hold
// percent-encoded ("mozelabel:NET,192.168.1.50,9100").
#pragma once

#include <string>

namespace moze_pa {

constexpr const char *kDeviceScheme = "mozelabel";

std::string device_uri_for(const std::string &setting);
// The setting of a device URI; false when it is not one of ours or empty.
bool setting_of(const std::string &uri, std::string &setting);

// Registers the scheme with PAPPL. Its device carries no connection: each
// job opens the port through the SDK, so that waiting for an absent printer
// and resending follow the SDK's rules.
void register_device_scheme();

}  // namespace moze_pa
