// The LZMA SDK's declarations (decoder and encoder) as portable code sees them, without the platform's header.
#ifndef LZMA_SDK_H
#define LZMA_SDK_H

// The SDK's Types.h includes windows.h on Windows only to name a type (WRes) that neither the decoder nor the
// encoder uses; the portable code includes it as on any other system. The run-time library's headers come first,
// while _WIN32 still stands, since they need it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#define LZMA_SDK_HIDES_WIN32
#undef _WIN32
#endif
#include "LzmaDec.h"
#include "LzmaEnc.h"
#ifdef LZMA_SDK_HIDES_WIN32
#define _WIN32 1
#undef LZMA_SDK_HIDES_WIN32
#endif

#endif
