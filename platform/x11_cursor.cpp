// The cursor's display count, kept as Windows keeps it, and the cursor
// position in screen coordinates.
#include "platform/x11_state.h"

namespace platform {
namespace {

// Gives every live window the cursor that the count now asks for.
void apply_cursor_to_windows() {
    const bool hidden = cursor_hidden();
    for (const auto& w : x11().windows) {
        // A lost connection's Display is kept but not used again, so its windows are passed over
        // along with closed ones.
        if (!w->alive || w->connection->lost) continue;
        Display* d = w->connection->display;
        if (hidden) {
            XDefineCursor(d, w->xid, blank_cursor(*w->connection));
        } else {
            XUndefineCursor(d, w->xid);
        }
        // Xlib buffers requests; without the flush the change could wait until something else
        // sends them.
        XFlush(d);
    }
}

}  // namespace

bool cursor_hidden() { return x11().cursor_count < 0; }

Cursor blank_cursor(x_connection& connection) {
    // A cursor id belongs to one server, so each connection caches its own, and its destructor
    // frees it.
    if (connection.blank_cursor != None) return connection.blank_cursor;
    Display* d = connection.display;
    static const char empty_bits[1] = {0};
    Pixmap pixmap = XCreateBitmapFromData(d, DefaultRootWindow(d), empty_bits, 1, 1);
    XColor black{};
    // The pixmap is its own mask: clear mask bits draw nothing, so black never shows.
    connection.blank_cursor = XCreatePixmapCursor(d, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(d, pixmap);
    return connection.blank_cursor;
}

int show_cursor(bool show) {
    const bool was_hidden = cursor_hidden();
    x11().cursor_count += show ? 1 : -1;
    // Windows are touched only when the count crosses between 0 and -1: hiding from 0 applies the
    // blank cursor, hiding again (-2) changes just the count.
    if (cursor_hidden() != was_hidden) apply_cursor_to_windows();
    return x11().cursor_count;
}

bool pointer_in_root(desktop& desk, point& out) {
    x_connection* c = desk.station->connect();
    if (!c) return false;
    Display* d = c->display;
    ::Window root = None;
    ::Window child = None;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, RootWindow(d, desk.screen_number()), &root, &child, &root_x, &root_y, &x,
                       &y, &mask)) {
        return false;  // the pointer is on another screen
    }
    // Root window pixels, which get_cursor_pos still has to convert through cursor_on_screen.
    out = point{root_x, root_y};
    return true;
}

bool get_cursor_pos(point& out) {
    desktop* desk = x11().thread_desktop;
    point in_root{};
    // On failure `out` keeps its old value.
    if (!pointer_in_root(*desk, in_root)) return false;
    out = cursor_on_screen(*desk, in_root);
    return true;
}

}  // namespace platform
