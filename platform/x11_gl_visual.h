// The GLX visual every window draws with, apart from the rest of the window
// layer so that the benchmarks' bare GL loop draws in the same one.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

// The screen's GLX visual closest to what every window draws with; false when it has none.
bool choose_gl_visual(Display* display, int screen, XVisualInfo& out);

}  // namespace platform
