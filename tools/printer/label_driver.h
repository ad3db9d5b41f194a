// The PAPPL driver of every label model: the printer's capabilities from
// the model table, and its jobs turned into labels through the SDK.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace moze_pa {

struct AppSettings {
    int retry_ms = 2000;  // pause between tries while a printer is away
    bool dnssd = true;    // advertise new printers
};

// The driver list for papplSystemSetPrinterDrivers (one per label model).
std::vector<pappl_pr_driver_t> driver_list();

// pappl_pr_driver_cb_t; `data` is the AppSettings.
bool label_driver_callback(pappl_system_t *system, const char *driver_name, const char *device_uri,
                           const char *device_id, pappl_pr_driver_data_t *driver_data, ipp_t **driver_attrs,
                           void *data);

}  // namespace moze_pa
