// The desk's scale as the X server holds it for X programs: the resource
// database on the first screen's root (RESOURCE_MANAGER, as xrdb and the
// desktops' settings daemons leave it) and the XSETTINGS of the screen's
// settings manager, read afresh from the server for each window, not from
// the copy Xlib took when the connection opened; and the environment.
#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desk_scale.h"
#include "platform/x11_state.h"

namespace platform {
namespace {

// Far more than any desk's resources or settings, and all that is read.
constexpr long longest_property_longs = 1 << 18;

// A property's bytes whatever its format; nullopt where the window has none.
std::optional<std::string> read_property_bytes(Display* d, ::Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    x_error_trap trap(d);
    const int status = XGetWindowProperty(d, window, property, 0, longest_property_longs, False,
                                          AnyPropertyType, &type, &format, &items, &left, &data);
    std::optional<std::string> bytes;
    if (trap.finish() == 0 && status == Success && type != None && data && format == 8) {
        bytes = std::string(reinterpret_cast<const char*>(data), items);
    }
    if (data) XFree(data);
    return bytes;
}

std::optional<std::string> xsettings_of(Display* d, int screen) {
    const std::string selection = "_XSETTINGS_S" + std::to_string(screen);
    const ::Window owner = XGetSelectionOwner(d, XInternAtom(d, selection.c_str(), False));
    if (owner == None) return std::nullopt;
    return read_property_bytes(d, owner, XInternAtom(d, "_XSETTINGS_SETTINGS", False));
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// Each line once for the life of the process: the scale is read for every
// window, and the companion reads it again as it runs.
void say_once(const std::string& line) {
    auto& said = x11().scale_lines_said;
    if (!said.insert(line).second) return;
    std::fprintf(stderr, "window layer: %s\n", line.c_str());
}

}  // namespace

double read_desk_scale(x_connection& connection, int screen) {
    Display* d = connection.display;
    desk_scale_sources sources;
    sources.resource_manager = read_property_bytes(d, RootWindow(d, 0), XA_RESOURCE_MANAGER);
    sources.xsettings = xsettings_of(d, screen);
    sources.gdk_scale = environment("GDK_SCALE");
    sources.own_scale = environment(own_scale_variable);
    const desk_scale_reading found = scale_from(sources);
    for (const std::string& line : found.ignored) say_once(line);
    return found.scale;
}

}  // namespace platform
