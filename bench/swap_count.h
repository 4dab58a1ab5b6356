// The graphics library's buffer swaps, counted in a benchmark that drives the
// host in-process: the benchmark defines glXSwapBuffers, so the library's
// calls, which the loader binds to the first definition, come here and pass
// on to libGL's. The benchmark exports its definition for that
// (--export-dynamic-symbol). Include after Xlib and GLX.
#pragma once

#include <dlfcn.h>

// Swaps so far in this process.
inline long swaps_counted = 0;

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    using swap_function = void (*)(Display*, GLXDrawable);
    static const auto next = reinterpret_cast<swap_function>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    ++swaps_counted;
    next(display, drawable);
}
