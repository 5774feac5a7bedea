#pragma once

// KPGEOM_API marks what the shared library exports; everything else has hidden visibility.
#if defined(_WIN32)
#if defined(KPGEOM_BUILDING)
#define KPGEOM_API __declspec(dllexport)
#elif defined(__GNUC__)
// GCC links a host's calls through the import library and its data by auto-import. Marked dllimport, a class would
// also import its inline static constants, which the DLL does not hold: a host that binds one to a reference
// could not link.
#define KPGEOM_API
#else
#define KPGEOM_API __declspec(dllimport)
#endif
#else
#define KPGEOM_API __attribute__((visibility("default")))
#endif

// KPGEOM_PRINTF(f, a) lets the compiler check a printf-style format: argument f is the format, arguments from a
// on are the values (members count `this` as argument 1).
#if defined(__GNUC__)
#define KPGEOM_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KPGEOM_PRINTF(f, a)
#endif
