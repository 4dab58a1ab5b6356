// The screen as the program means it: the X screen's primary monitor, where a
// desk with several keeps its panel and its user's eyes. Its top-left corner
// is where screen coordinates start, so that a window asked for at (50, 50)
// opens on the main monitor and one that the user moved onto another monitor
// has coordinates left of or beyond it.
//
// RandR 1.5's monitors say which one is primary; a server without them may
// still have Xinerama's heads, whose first is the main one; a server with
// neither has one monitor, the whole screen. libXrandr and libXinerama are
// opened at run time, never linked: a host's GL brings libX11 and libXext but
// not these, and a program may list no library that a desktop need not have.
// Where they are missing the screen is the whole X screen, as on one monitor.
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include "platform/x11_state.h"

namespace platform {
namespace {

// One head as libXinerama returns it. Its header is not among the release
// build's, and this layout has been its ABI since libXinerama 1.0.
struct xinerama_head {
    int screen_number;
    short x_org;
    short y_org;
    short width;
    short height;
};

struct monitor_libraries {
    Bool (*randr_query_extension)(Display*, int*, int*) = nullptr;
    Status (*randr_query_version)(Display*, int*, int*) = nullptr;
    XRRMonitorInfo* (*randr_get_monitors)(Display*, ::Window, Bool, int*) = nullptr;
    void (*randr_free_monitors)(XRRMonitorInfo*) = nullptr;
    Bool (*xinerama_is_active)(Display*) = nullptr;
    xinerama_head* (*xinerama_query_screens)(Display*, int*) = nullptr;
};

template <class Function>
bool find_symbol(void* library, const char* name, Function& out) {
    out = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return out != nullptr;
}

// Opened once per process, the first time a window is made; never closed,
// since each library keeps its hooks on the displays it has served.
const monitor_libraries& libraries() {
    static const monitor_libraries loaded = [] {
        monitor_libraries found;
        void* randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
        const bool has_randr =
            find_symbol(randr, "XRRQueryExtension", found.randr_query_extension) &&
            find_symbol(randr, "XRRQueryVersion", found.randr_query_version) &&
            find_symbol(randr, "XRRGetMonitors", found.randr_get_monitors) &&
            find_symbol(randr, "XRRFreeMonitors", found.randr_free_monitors);
        if (!has_randr) found.randr_get_monitors = nullptr;
        void* xinerama = dlopen("libXinerama.so.1", RTLD_NOW | RTLD_LOCAL);
        const bool has_xinerama =
            find_symbol(xinerama, "XineramaIsActive", found.xinerama_is_active) &&
            find_symbol(xinerama, "XineramaQueryScreens", found.xinerama_query_screens);
        if (!has_xinerama) found.xinerama_query_screens = nullptr;
        return found;
    }();
    return loaded;
}

bool has_area(int width, int height) { return width > 0 && height > 0; }

// The primary monitor among RandR 1.5's active ones, else the first.
bool randr_primary_monitor(Display* d, int screen, rect& out) {
    const monitor_libraries& lib = libraries();
    if (!lib.randr_get_monitors) return false;
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!lib.randr_query_extension(d, &event_base, &error_base) ||
        !lib.randr_query_version(d, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
        return false;
    }
    int count = 0;
    x_error_trap trap(d);
    XRRMonitorInfo* monitors = lib.randr_get_monitors(d, RootWindow(d, screen), True, &count);
    const bool answered = trap.finish() == 0 && monitors;
    const XRRMonitorInfo* chosen = nullptr;
    for (int i = 0; answered && i < count; ++i) {
        if (!has_area(monitors[i].width, monitors[i].height)) continue;
        if (!chosen || (monitors[i].primary && !chosen->primary)) chosen = &monitors[i];
    }
    if (chosen) {
        out = rect{chosen->x, chosen->y, chosen->x + chosen->width, chosen->y + chosen->height};
    }
    if (monitors) lib.randr_free_monitors(monitors);
    return chosen != nullptr;
}

// Xinerama's first head, which a server lists the primary monitor as.
bool xinerama_first_head(Display* d, rect& out) {
    const monitor_libraries& lib = libraries();
    if (!lib.xinerama_query_screens || !lib.xinerama_is_active(d)) return false;
    int count = 0;
    xinerama_head* heads = lib.xinerama_query_screens(d, &count);
    const bool found = heads && count > 0 && has_area(heads[0].width, heads[0].height);
    if (found) {
        out = rect{heads[0].x_org, heads[0].y_org, heads[0].x_org + heads[0].width,
                   heads[0].y_org + heads[0].height};
    }
    if (heads) XFree(heads);
    return found;
}

}  // namespace

rect primary_monitor(Display* d, int screen) {
    rect area{};
    if (randr_primary_monitor(d, screen, area)) return area;
    // Xinerama joins every screen of a server into one, so its heads are the
    // default screen's only where that is the screen asked about.
    if (ScreenCount(d) == 1 && xinerama_first_head(d, area)) return area;
    return rect{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

long xinerama_head_index(Display* d, const rect& area) {
    const monitor_libraries& lib = libraries();
    if (!lib.xinerama_query_screens || !lib.xinerama_is_active(d)) return -1;
    int count = 0;
    xinerama_head* heads = lib.xinerama_query_screens(d, &count);
    long found = -1;
    for (int i = 0; heads && i < count && found < 0; ++i) {
        if (heads[i].x_org == area.left && heads[i].y_org == area.top &&
            heads[i].x_org + heads[i].width == area.right &&
            heads[i].y_org + heads[i].height == area.bottom) {
            found = i;
        }
    }
    if (heads) XFree(heads);
    return found;
}

}  // namespace platform
