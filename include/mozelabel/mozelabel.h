/**
 * @file mozelabel.h
 * @brief Everything the library exports: include this one header.
 */
#ifndef MOZELABEL_MOZELABEL_H
#define MOZELABEL_MOZELABEL_H

#include "moze_version.h"
#include "moze_api.h"
#include "moze_constants.h"
#include "moze_error.h"
#include "moze_io_uri.h"
#include "moze_io_port.h"
#include "moze_io_usb.h"
#include "printer.h"
#include "spooler.h"
#include "label.h"
#include "graphics.h"

#endif
