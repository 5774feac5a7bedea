#pragma once

// KPGEOM_API marks what the shared library exports; everything else has hidden visibility.
#if defined(_WIN32)
#    if defined(KPGEOM_BUILDING)
#        define KPGEOM_API __declspec(dllexport)
#    else
#        define KPGEOM_API __declspec(dllimport)
#    endif
#else
#    define KPGEOM_API __attribute__((visibility("default")))
#endif
