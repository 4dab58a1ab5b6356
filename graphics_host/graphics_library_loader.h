// The graphics library (graphics_library/graphics_library.h), loaded the first
// time the host needs a window. A host without a desktop's GL or X libraries
// cannot load it; the job then runs as one whose graphics were never shown.
#pragma once

#include "graphics_library/graphics_library.h"

// What the host does with the library as soon as it is loaded: register its
// window class for the host's procedure (window_procedure.h). The procedure
// switches modes, and so sits above every file that opens a window; it is
// handed down once, before the first load, rather than included from here.
using library_loaded_step = bool (*)(const graphics_library_calls& library);
void when_graphics_library_loads(library_loaded_step step);

// The loaded library, with the step above done; null when it cannot be had. The first failure is
// logged with the loader's own reason, and no load is tried again in this process.
const graphics_library_calls* graphics_library();
// The library if it has been loaded already; null otherwise, without loading it.
const graphics_library_calls* loaded_graphics_library();

// The library that graphics_library() loads: by default the shipped file
// beside the program. Tests name one with a recording scene; only before the
// first load.
void use_graphics_library(const char* path);
