// Screen coordinates: where they start (the primary monitor's corner,
// x11_monitors.cpp) and how large their unit is (the desk's scale,
// x11_desk_scale.cpp), and the one conversion between them and the root
// window's pixels. A program that knows nothing of a desk's scale counts in
// these units, as Windows' DPI virtualisation has it count; unlike Windows
// the layer then makes its windows with that many more pixels, so that what
// they draw is sharp.
#include <cmath>
#include <cstdlib>

#include "platform/x11_state.h"

namespace platform {
namespace {

// From the anchor outward, a pixel's move is at least a unit's: full screen
// ends on any movement of the pointer, and rounding must not swallow one.
int units_away_from(int pixels, int anchor_pixels, int anchor_units, double scale) {
    const int moved = pixels - anchor_pixels;
    const int units = static_cast<int>(std::ceil(std::abs(moved) / scale));
    return anchor_units + (moved < 0 ? -units : units);
}

}  // namespace

int to_pixels(int units, double scale) { return static_cast<int>(std::lround(units * scale)); }

int to_units(int pixels, double scale) { return static_cast<int>(std::lround(pixels / scale)); }

bool read_screen_space(desktop& desk) {
    x_connection* c = desk.station->connect();
    if (!c) return false;
    const int screen = desk.screen_number();
    desk.space.primary = primary_monitor(c->display, screen);
    desk.space.scale = read_desk_scale(*c, screen);
    desk.space_read = true;
    return true;
}

const screen_space& known_screen_space(desktop& desk) {
    if (!desk.space_read) read_screen_space(desk);
    return desk.space;
}

point screen_to_root(const screen_space& space, point on_screen) {
    return point{space.primary.left + to_pixels(on_screen.x, space.scale),
                 space.primary.top + to_pixels(on_screen.y, space.scale)};
}

point root_to_screen(const screen_space& space, point in_root) {
    return point{to_units(in_root.x - space.primary.left, space.scale),
                 to_units(in_root.y - space.primary.top, space.scale)};
}

rect screen_to_root(const screen_space& space, const rect& on_screen) {
    const point corner = screen_to_root(space, point{on_screen.left, on_screen.top});
    const point far_corner = screen_to_root(space, point{on_screen.right, on_screen.bottom});
    return rect{corner.x, corner.y, far_corner.x, far_corner.y};
}

rect root_to_screen(const screen_space& space, const rect& in_root) {
    const point corner = root_to_screen(space, point{in_root.left, in_root.top});
    const point far_corner = root_to_screen(space, point{in_root.right, in_root.bottom});
    return rect{corner.x, corner.y, far_corner.x, far_corner.y};
}

void anchor_cursor(desktop& desk) {
    point in_root{};
    if (pointer_in_root(desk, in_root)) desk.cursor = cursor_anchor{true, in_root};
}

point cursor_on_screen(desktop& desk, point in_root) {
    const screen_space& space = known_screen_space(desk);
    if (!desk.cursor.known) return root_to_screen(space, in_root);
    const point anchor = desk.cursor.in_root;
    const point anchor_on_screen = root_to_screen(space, anchor);
    return point{units_away_from(in_root.x, anchor.x, anchor_on_screen.x, space.scale),
                 units_away_from(in_root.y, anchor.y, anchor_on_screen.y, space.scale)};
}

bool screen_rect(rect& out) {
    desktop& desk = *x11().thread_desktop;
    if (!read_screen_space(desk)) return false;
    const screen_space& space = desk.space;
    out = rect{0, 0, to_units(space.primary.right - space.primary.left, space.scale),
               to_units(space.primary.bottom - space.primary.top, space.scale)};
    return true;
}

double desk_scale() {
    desktop& desk = *x11().thread_desktop;
    x_connection* c = desk.station->connect();
    return c ? read_desk_scale(*c, desk.screen_number()) : 1.0;
}

}  // namespace platform
