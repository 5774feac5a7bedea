#pragma once

// Code with a vector form for SSE2, which every x86-64 target has, tests KPGEOM_SSE2 and keeps a plain form for other
// processors; both forms give the same results bit for bit.
#if defined(__SSE2__) || defined(_M_X64)
#define KPGEOM_SSE2 1
#include <emmintrin.h>
#endif
