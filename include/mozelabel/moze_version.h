/**
 * @file moze_version.h
 * @brief The release this header belongs to.
 *
 * The build reads these lines: CMake's project version, the shared
 * library's soname, the pkg-config file, the DLL's version resource and
 * `mozelabel --version` all come from here.
 *
 * KVAD_GetDllVersion() answers another question: it returns the fixed
 * number 1210 that applications written for this command interface test
 * for, and does not follow these release numbers.
 */
#ifndef MOZELABEL_MOZE_VERSION_H
#define MOZELABEL_MOZE_VERSION_H

#define MOZELABEL_VERSION_MAJOR 1
#define MOZELABEL_VERSION_MINOR 0
#define MOZELABEL_VERSION_PATCH 0

#define MOZELABEL_VERSION_STRINGIFY_(x) #x
#define MOZELABEL_VERSION_STRINGIFY(x) MOZELABEL_VERSION_STRINGIFY_(x)
/** "1.0.0" */
#define MOZELABEL_VERSION_STRING                         \
    MOZELABEL_VERSION_STRINGIFY(MOZELABEL_VERSION_MAJOR) \
    "." MOZELABEL_VERSION_STRINGIFY(MOZELABEL_VERSION_MINOR) "." MOZELABEL_VERSION_STRINGIFY(MOZELABEL_VERSION_PATCH)
/** One number that grows with every release: 10000 * major + 100 * minor + patch. */
#define MOZELABEL_VERSION_NUMBER \
    (MOZELABEL_VERSION_MAJOR * 10000 + MOZELABEL_VERSION_MINOR * 100 + MOZELABEL_VERSION_PATCH)

#endif
