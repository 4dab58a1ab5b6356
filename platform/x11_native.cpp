// The X11 objects behind the layer's handles.
#include "platform/x11_native.h"

#include "platform/x11_state.h"

namespace platform {

::_XDisplay* x11_display(window_handle handle) {
    const window* w = live_window(handle);
    // A window can outlive its server, so a live record may still hold a lost connection, whose
    // Display must get no more requests.
    if (!w || !w->connection || w->connection->lost) return nullptr;
    return w->connection->display;
}

::_XDisplay* x11_desktop_display() {
    x_connection* c = x11().thread_desktop->station->connect();
    return c ? c->display : nullptr;
}

unsigned long x11_window_id(window_handle handle) {
    const window* w = live_window(handle);
    return w ? w->xid : 0;
}

std::string x11_display_name(window_handle handle) {
    const window* w = live_window(handle);
    // The connection is there for any live window: close_window marks the record dead before
    // dropping it.
    return w ? w->connection->name : std::string();
}

int x11_screen(window_handle handle) {
    const window* w = live_window(handle);
    return w ? w->screen : -1;
}

unsigned long x11_last_parent_not_root(window_handle handle) {
    const window* w = live_window(handle);
    return w ? w->last_parent_not_root : 0;
}

// Dead records are trimmed only when a window is made: after 20 are closed with none live this
// gives 20, then 17 once another opens, 16 dead and the new one.
std::size_t x11_window_records() { return x11().windows.size(); }

}  // namespace platform
