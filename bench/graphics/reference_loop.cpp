// The floor under the graphics' cost: the program's scene drawn by the
// barest loop that plain GLX allows, a frame every 30 ms, in a 640 x 480
// window or over the whole screen, with no host, throttle, message queue or
// loaded library around it. Prints the frames drawn and the whole process's
// processor time per frame, in the form graphics_bench prints them, so that
// bench/graphics/graphics_cost.sh can set the two side by side. It draws in
// the visual the program's windows take (platform/x11_gl_visual.h), or in the
// one of the id given: the renderer's work per pixel depends on the buffers'
// formats, and glXChooseVisual would give it a 32-bit depth buffer and no
// alpha.
// The window is 640 x 480 pixels unless a size is given (the program's window
// on a desk at scale 2 is 1280 x 960).
// Usage: graphics_reference_loop window|fullscreen [seconds] [visual id] [width height]
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_host/frame_tick.h"
#include "scene/app_graphics.h"

// GLX, and with it Xlib, last: Xlib's macros break the headers above.
#include "platform/x11_gl_visual.h"

namespace {

constexpr long frame_period_ns = frame_tick_period_ms * 1'000'000L;

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

void sleep_until(timespec& deadline) {
    deadline.tv_nsec += frame_period_ns;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

struct gl_window {
    Display* display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    int width = 0;
    int height = 0;
};

// The visual of that id, else the program's windows' own.
XVisualInfo* gl_visual(Display* display, int screen, VisualID id) {
    XVisualInfo wanted{};
    if (id == 0) {
        if (!platform::choose_gl_visual(display, screen, wanted)) return nullptr;
        id = wanted.visualid;
    }
    wanted.visualid = id;
    wanted.screen = screen;
    int count = 0;
    return XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
}

bool open_gl_window(gl_window& w, bool covers_screen, VisualID visual_id, int width, int height) {
    w.display = XOpenDisplay(nullptr);
    if (!w.display) return false;
    const int screen = DefaultScreen(w.display);
    XVisualInfo* visual = gl_visual(w.display, screen, visual_id);
    if (!visual) return false;
    w.width = covers_screen ? DisplayWidth(w.display, screen) : width;
    w.height = covers_screen ? DisplayHeight(w.display, screen) : height;
    XSetWindowAttributes set{};
    set.colormap =
        XCreateColormap(w.display, RootWindow(w.display, screen), visual->visual, AllocNone);
    set.override_redirect = covers_screen;
    w.window = XCreateWindow(w.display, RootWindow(w.display, screen), 0, 0,
                             static_cast<unsigned>(w.width), static_cast<unsigned>(w.height), 0,
                             visual->depth, InputOutput, visual->visual,
                             CWColormap | CWOverrideRedirect, &set);
    w.context = glXCreateContext(w.display, visual, nullptr, True);
    XFree(visual);
    if (!w.context) return false;
    XMapRaised(w.display, w.window);
    XSync(w.display, False);
    return glXMakeCurrent(w.display, w.window, w.context);
}

// Frames drawn and processor seconds used while drawing them for `seconds`.
void draw_for(gl_window& w, double seconds, long& frames, double& cpu_seconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double start = monotonic_seconds();
    const double cpu_before = process_cpu_seconds();
    frames = 0;
    for (double now = start; now < start + seconds; now = monotonic_seconds()) {
        app_graphics_draw_frame(w.width, w.height, now);
        glXSwapBuffers(w.display, w.window);
        ++frames;
        sleep_until(deadline);
    }
    cpu_seconds = process_cpu_seconds() - cpu_before;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 ||
        (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "fullscreen") != 0)) {
        std::fprintf(stderr,
                     "usage: graphics_reference_loop window|fullscreen [seconds] [visual id] "
                     "[width height]\n");
        return 2;
    }
    const bool covers_screen = std::strcmp(argv[1], "fullscreen") == 0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const VisualID visual_id = argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 0;
    const int width = argc > 5 ? std::atoi(argv[4]) : 640;
    const int height = argc > 5 ? std::atoi(argv[5]) : 480;
    gl_window w;
    if (!open_gl_window(w, covers_screen, visual_id, width, height)) {
        std::fprintf(stderr, "graphics_reference_loop: no GL window: is DISPLAY set?\n");
        return 1;
    }
    app_graphics_init();
    app_graphics_resize(w.width, w.height);
    long first_frames = 0;
    long frames = 0;
    double cpu_seconds = 0;
    draw_for(w, 1.0, first_frames, cpu_seconds);  // the first frames set libraries up
    draw_for(w, seconds, frames, cpu_seconds);
    std::printf("%s frames/s %.1f process ms/frame %.3f frames in all %ld\n", argv[1],
                frames / seconds, frames ? 1000.0 * cpu_seconds / frames : 0.0,
                first_frames + frames);
    glXMakeCurrent(w.display, None, nullptr);
    glXDestroyContext(w.display, w.context);
    XDestroyWindow(w.display, w.window);
    XCloseDisplay(w.display);
    return 0;
}
