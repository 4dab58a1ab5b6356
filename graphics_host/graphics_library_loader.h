// The graphics library (graphics_library/graphics_library.h), loaded the first
// time the host needs a window. A host without a desktop's GL or X libraries
// cannot load it; the job then runs as one whose graphics were never shown.
#pragma once

#include "graphics_library/graphics_library.h"

// The loaded library, with the window class registered for the host's
// procedure; null when it cannot be had. The first failure is logged with the
// loader's own reason, and no load is tried again in this process.
const graphics_library_calls* graphics_library();
// The library if it has been loaded already; null otherwise, without loading it.
const graphics_library_calls* loaded_graphics_library();

// The library that graphics_library() loads: by default the shipped file
// beside the program. Tests name one with a recording scene; only before the
// first load.
void use_graphics_library(const char* path);
