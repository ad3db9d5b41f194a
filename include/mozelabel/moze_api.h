/**
 * @file moze_api.h
 * @brief The one macro that carries export and calling convention.
 *
 * Every function of the library is declared as `MOZE_API(type) name(...)`:
 * C linkage, cdecl on Windows (undecorated names in the 32-bit DLL), and
 * visible from the shared library. Programs that link the static library
 * define MOZE_STATIC (the CMake package and pkg-config file do it for them).
 */
#ifndef MOZELABEL_MOZE_API_H
#define MOZELABEL_MOZE_API_H

#if defined(_WIN32)
#if defined(MOZE_STATIC)
#define MOZE_EXPORT
#elif defined(MOZE_BUILDING_LIBRARY)
#define MOZE_EXPORT __declspec(dllexport)
#else
#define MOZE_EXPORT __declspec(dllimport)
#endif
#define MOZE_CALL __cdecl
#else
#define MOZE_EXPORT __attribute__((visibility("default")))
#define MOZE_CALL
#endif

#ifdef __cplusplus
#define MOZE_EXTERN_C extern "C"
#else
#define MOZE_EXTERN_C
#endif

/** Declares an exported library function returning @p type. */
#define MOZE_API(type) MOZE_EXTERN_C MOZE_EXPORT type MOZE_CALL

#endif
