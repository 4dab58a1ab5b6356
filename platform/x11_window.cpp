// Windows on X: creation with the visual every GL window needs, the outer
// and client rectangles, focus, and destruction.
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/x11_state.h"

namespace platform {
namespace {

constexpr long window_event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                   ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                                   ExposureMask | FocusChangeMask | PropertyChangeMask;

// How many destroyed windows keep their record. Messages for a window are
// queued only while it lives and are taken before the next tick, which is
// where new windows come from, so a few records are plenty.
constexpr std::size_t kept_dead_windows = 16;

// Frees the records of all but the most recently destroyed windows.
void forget_old_dead_windows() {
    auto& windows = x11().windows;
    std::size_t dead_to_keep = kept_dead_windows;
    for (auto it = windows.end(); it != windows.begin();) {
        --it;
        if ((*it)->alive) continue;
        if (dead_to_keep > 0) {
            --dead_to_keep;
        } else {
            it = windows.erase(it);
        }
    }
}

// Full screen for a screensaver: above every panel and dock, with the
// keyboard focus. Where a window manager runs and supports it, the window is
// a managed one in the manager's full-screen state: an override-redirect
// window is placed by the manager's stacking rules too, and under XWayland
// (Weston 10) one stays below the compositor's panel and never gets the
// keyboard focus, while a full-screen one is put above the panel and
// focused. Openbox 3.6 and Metacity 3.46 put both above their docks. With no
// manager, or one without the convention, the window is override-redirect,
// raised, and takes the focus itself.
//
// On a desk of several monitors full screen is the primary monitor, and a
// manager puts its full screen on the monitor of its own choosing (Openbox
// 3.6 and FVWM 2.7 where the window was, pekwm 0.1.18 under the pointer):
// only a manager that can be told which monitor to cover
// (_NET_WM_FULLSCREEN_MONITORS: Metacity 3.46, IceWM 3.3) is trusted with it.
bool manager_offers_fullscreen(window* w, const rect& area) {
    x_connection& c = *w->connection;
    if (!window_manager_supports(c, w->screen, c.net_wm_state_fullscreen)) return false;
    const bool whole_screen = area.left == 0 && area.top == 0 &&
                              area.right == DisplayWidth(c.display, w->screen) &&
                              area.bottom == DisplayHeight(c.display, w->screen);
    if (whole_screen) return true;
    if (!window_manager_supports(c, w->screen, c.net_wm_fullscreen_monitors)) return false;
    w->fullscreen_head = xinerama_head_index(c.display, area);
    return w->fullscreen_head >= 0;
}

// The window that has the keyboard focus now, if it is a window at all.
::Window current_focus(x_connection& c) {
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(c.display, &focus, &revert);
    return focus == PointerRoot ? None : focus;
}

// Windows' size and position are those of the outer rectangle; X's are the
// client area's. The client area is the outer size less the frame that the
// manager will add; with win_gravity NorthWest the manager puts the frame's
// corner at the position given, and a manager known to put the client area
// there instead is given the client area's corner (x and y become it).
void fit_client_area_into_frame(window* w, int& x, int& y, int outer_width, int outer_height) {
    const frame_extents frame = expected_frame_extents(w);
    w->fits_outer_size = true;
    w->outer_x = x;
    w->outer_y = y;
    w->outer_width = outer_width;
    w->outer_height = outer_height;
    w->assumed_frame = frame;
    w->width = std::max(outer_width - static_cast<int>(frame.left + frame.right), 1);
    w->height = std::max(outer_height - static_cast<int>(frame.top + frame.bottom), 1);
    if (known_manager(w).places_client_area) {
        x += static_cast<int>(frame.left);
        y += static_cast<int>(frame.top);
    }
    XMoveResizeWindow(w->connection->display, w->xid, x, y, static_cast<unsigned>(w->width),
                      static_cast<unsigned>(w->height));
}

// Both the ICCCM title and the EWMH one, which managers prefer when present.
void write_title(window* w, const char* title) {
    Display* d = w->connection->display;
    XStoreName(d, w->xid, title);
    XChangeProperty(d, w->xid, w->connection->net_wm_name, w->connection->utf8_string, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
}

// The process and host that own the window (_NET_WM_PID with
// WM_CLIENT_MACHINE, as EWMH pairs them), by which a desktop's tools tell
// one program's windows from another's: two companions' windows are alike
// in everything else.
void name_owner(window* w) {
    Display* d = w->connection->display;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty machine{reinterpret_cast<unsigned char*>(host), XA_STRING, 8,
                              std::strlen(host)};
        XSetWMClientMachine(d, w->xid, &machine);
    }
    const long pid = static_cast<long>(getpid());
    XChangeProperty(d, w->xid, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

// What a new window tells the window manager once: its title, its class, its
// owner, and that it takes WM_DELETE_WINDOW rather than being killed on a close.
void introduce_to_manager(window* w, const char* title, const char* class_name) {
    Display* d = w->connection->display;
    write_title(w, title);
    std::string res_name = class_name;
    XClassHint hint{res_name.data(), res_name.data()};
    XSetClassHint(d, w->xid, &hint);
    name_owner(w);
    Atom protocols[] = {w->connection->wm_delete_window};
    XSetWMProtocols(d, w->xid, protocols, 1);
}

// Asks a window manager to keep the position and size as given, frame outside.
void set_position_hints(window* w, int x, int y, int width, int height) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PWinGravity;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    hints.win_gravity = NorthWestGravity;
    XSetWMNormalHints(w->connection->display, w->xid, &hints);
}

bool make_x_window(window* w, ::Window parent, bool override_redirect, int x, int y, int width,
                   int height) {
    Display* d = w->connection->display;
    const ::Window root = RootWindow(d, w->screen);
    w->gl_visual = choose_gl_visual(d, w->screen, w->visual);
    if (!w->gl_visual) {
        // No GL visual: the window still exists, but GL cannot draw into it.
        XVisualInfo templ{};
        templ.visualid = XVisualIDFromVisual(DefaultVisual(d, w->screen));
        int n = 0;
        XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &templ, &n);
        if (!info) return false;
        w->visual = info[0];
        XFree(info);
    }
    w->colormap = XCreateColormap(d, root, w->visual.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = w->colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = window_event_mask;
    attributes.override_redirect = override_redirect ? True : False;
    attributes.cursor = cursor_hidden() ? blank_cursor(*w->connection) : None;
    x_error_trap trap(d);
    w->xid = XCreateWindow(
        d, parent, x, y, static_cast<unsigned>(std::max(width, 1)),
        static_cast<unsigned>(std::max(height, 1)), 0, w->visual.depth, InputOutput,
        w->visual.visual,
        CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask | CWOverrideRedirect | CWCursor,
        &attributes);
    if (trap.finish() != 0 || w->xid == None) {
        XFreeColormap(d, w->colormap);
        w->colormap = None;
        return false;
    }
    return true;
}

// Where the last place outer_rect gave lies in pixels, remembered per display
// and screen: screen units at a scale above one cannot hold a place to the
// pixel, and a window the user left at an odd pixel must come back there.
void remember_place(const window& w, const rect& on_screen, const rect& in_root,
                    const screen_space& space) {
    x11_state& s = x11();
    s.last_outer_place = place_in_pixels{true, on_screen, in_root, space};
    s.last_outer_display = w.connection->name + "." + std::to_string(w.screen);
}

bool same_rect(const rect& a, const rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The pixels of a place in screen units: the remembered ones where it is the
// place outer_rect last gave, on the same desk in the same space.
rect place_in_root(desktop& desk, const rect& on_screen) {
    const x11_state& s = x11();
    const place_in_pixels& last = s.last_outer_place;
    const std::string here = desk.station->name + "." + std::to_string(desk.screen_number());
    if (last.known && s.last_outer_display == here && last.space == desk.space &&
        same_rect(last.on_screen, on_screen)) {
        return last.in_root;
    }
    return screen_to_root(desk.space, on_screen);
}

// Keeps a window just made among the layer's, and tells its procedure, which
// hears of its window inside the creating call; -1 refuses it.
window_handle keep_new_window(std::unique_ptr<window> record) {
    window* w = record.get();
    forget_old_dead_windows();
    x11().windows.push_back(std::move(record));
    if (send_window_event(w, plain_event(window_event_type::created)) == -1) {
        close_window(w);
        return nullptr;
    }
    return w;
}

}  // namespace

window* live_window(window_handle handle) {
    if (!handle) return nullptr;
    for (const auto& w : x11().windows) {
        if (w.get() == handle) return w->alive ? w.get() : nullptr;
    }
    return nullptr;
}

window* find_window(const x_connection& connection, ::Window xid) {
    for (const auto& w : x11().windows) {
        if (w->alive && w->xid == xid && w->connection.get() == &connection) return w.get();
    }
    return nullptr;
}

window_handle open_window(window_kind kind, const rect& outer, const char* title,
                          const char* class_name, window_procedure procedure) {
    if (!procedure) return nullptr;
    desktop* desk = x11().thread_desktop;
    x_connection* connection = desk->station->connect();
    // The monitors and the desk's scale are read for each window: a laptop
    // docked, a main monitor chosen or a scale changed while the task runs
    // changes where screen coordinates start and how large their unit is.
    if (!connection || !read_screen_space(*desk)) return nullptr;
    anchor_cursor(*desk);
    const bool fullscreen = kind == window_kind::covers_screen;
    // From here on the window's place is in root coordinates and pixels; full
    // screen is every pixel of the primary monitor, whatever its size in units.
    const rect place = fullscreen ? desk->space.primary : place_in_root(*desk, outer);
    int x = place.left;
    int y = place.top;
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;

    auto record = std::make_unique<window>();
    window* w = record.get();
    w->connection = desk->station->connection;
    w->screen = desk->screen_number();
    w->procedure = procedure;
    w->scale = desk->space.scale;
    w->ordinary = !fullscreen;
    w->width = std::max(width, 1);
    w->height = std::max(height, 1);
    const bool managed_fullscreen = fullscreen && manager_offers_fullscreen(w, desk->space.primary);
    if (fullscreen) w->focus_before = current_focus(*w->connection);
    if (!make_x_window(w, RootWindow(w->connection->display, w->screen),
                       fullscreen && !managed_fullscreen, x, y, width, height)) {
        return nullptr;
    }
    introduce_to_manager(w, title ? title : "", class_name ? class_name : "");
    if (managed_fullscreen) {
        request_manager_fullscreen(w);
    } else if (!fullscreen) {
        fit_client_area_into_frame(w, x, y, width, height);
    }
    set_position_hints(w, x, y, w->width, w->height);
    return keep_new_window(std::move(record));
}

window_handle open_window_inside(foreign_window_id parent, const char* title,
                                 const char* class_name, window_procedure procedure) {
    if (!procedure || parent == 0) return nullptr;
    desktop* desk = x11().thread_desktop;
    x_connection* connection = desk->station->connect();
    if (!connection || !read_screen_space(*desk)) return nullptr;
    anchor_cursor(*desk);
    Display* d = connection->display;
    XWindowAttributes parent_attributes{};
    x_error_trap trap(d);
    const bool parent_exists = XGetWindowAttributes(d, parent, &parent_attributes) != 0;
    if (trap.finish() != 0 || !parent_exists) return nullptr;

    auto record = std::make_unique<window>();
    window* w = record.get();
    w->connection = desk->station->connection;
    w->screen = XScreenNumberOfScreen(parent_attributes.screen);
    w->procedure = procedure;
    w->scale = desk->space.scale;
    w->width = std::max(parent_attributes.width, 1);
    w->height = std::max(parent_attributes.height, 1);
    // A parent destroyed since it was looked at fails the creation here.
    if (!make_x_window(w, parent, false, 0, 0, w->width, w->height)) return nullptr;
    // Its names let a person or a test find it; no manager reads them.
    introduce_to_manager(w, title ? title : "", class_name ? class_name : "");
    return keep_new_window(std::move(record));
}

bool is_window(window_handle handle) { return live_window(handle) != nullptr; }

bool close_window(window_handle handle) {
    window* w = live_window(handle);
    if (!w) return false;
    send_window_event(w, plain_event(window_event_type::destroyed));
    if (!w->alive) return true;  // closed from its own `destroyed`
    w->alive = false;
    Display* d = w->connection->display;
    // Xlib frees the GC's memory even when the server is gone.
    if (w->gc) XFreeGC(d, w->gc);
    if (!w->connection->lost) {
        XDestroyWindow(d, w->xid);
        XFreeColormap(d, w->colormap);
        give_focus_back(w);
        XFlush(d);
    }
    w->gc = nullptr;
    w->connection.reset();
    return true;
}

bool set_title(window_handle handle, const char* title) {
    window* w = live_window(handle);
    if (!w || w->connection->lost) return false;
    write_title(w, title ? title : "");
    XFlush(w->connection->display);
    return true;
}

void show_window(window_handle handle) {
    window* w = live_window(handle);
    if (!w || w->connection->lost) return;
    XMapRaised(w->connection->display, w->xid);
    if (!w->shown && w->fullscreen_head >= 0) request_fullscreen_monitor(w);
    XFlush(w->connection->display);
    if (!w->shown) {
        w->shown = true;
        // The procedure hears of the size when the window is first shown.
        window_event resized = plain_event(window_event_type::resized);
        resized.width = w->width;
        resized.height = w->height;
        send_window_event(w, resized);
    }
}

void set_focus(window_handle handle) {
    window* w = live_window(handle);
    if (!w || w->connection->lost) return;
    // A manager maps a managed window later, and focus on a window that is
    // not yet viewable is refused: the window then takes it when it is mapped.
    x_error_trap trap(w->connection->display);
    XSetInputFocus(w->connection->display, w->xid, RevertToParent, CurrentTime);
    w->focus_when_mapped = trap.finish() != 0;
}

bool bring_to_front(window_handle handle) {
    window* w = live_window(handle);
    if (!w || w->connection->lost) return false;
    Display* d = w->connection->display;
    XRaiseWindow(d, w->xid);
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = w->xid;
    activate.xclient.message_type = w->connection->net_active_window;
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 1;  // from an application
    XSendEvent(d, RootWindow(d, w->screen), False,
               SubstructureNotifyMask | SubstructureRedirectMask, &activate);
    XFlush(d);
    return true;
}

bool outer_rect(window_handle handle, rect& out) {
    window* w = live_window(handle);
    if (!w || w->connection->lost) return false;
    Display* d = w->connection->display;
    x_error_trap trap(d);
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    ::Window child = None;
    const bool ok =
        XGetWindowAttributes(d, w->xid, &attributes) &&
        XTranslateCoordinates(d, w->xid, RootWindow(d, w->screen), 0, 0, &x, &y, &child);
    if (trap.finish() != 0 || !ok) return false;
    const frame_extents frame = current_frame_extents(w);
    const rect in_root{static_cast<std::int32_t>(x - frame.left),
                       static_cast<std::int32_t>(y - frame.top),
                       static_cast<std::int32_t>(x + attributes.width + frame.right),
                       static_cast<std::int32_t>(y + attributes.height + frame.bottom)};
    // Counted from the corner that the next window will be opened from, read
    // now: the monitors may have changed since this one was made, and a place
    // counted from the old corner would be reopened from the new one,
    // elsewhere. In the units of the window's own scale: a new scale is the
    // next window's.
    const screen_space space{primary_monitor(d, w->screen), w->scale};
    out = root_to_screen(space, in_root);
    remember_place(*w, out, in_root, space);
    return true;
}

double window_scale(window_handle handle) {
    const window* w = live_window(handle);
    return w ? w->scale : 1.0;
}

bool rescale_window(window_handle handle, double scale) {
    window* w = live_window(handle);
    if (!w || w->connection->lost || !(scale > 0)) return false;
    if (scale == w->scale) return true;
    // A window that fills a screen or a parent keeps that size; an ordinary one
    // keeps its size in units, its corner where it is.
    if (w->ordinary) {
        const int width = std::max(to_pixels(to_units(w->width, w->scale), scale), 1);
        const int height = std::max(to_pixels(to_units(w->height, w->scale), scale), 1);
        XResizeWindow(w->connection->display, w->xid, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XFlush(w->connection->display);
    }
    w->scale = scale;
    return true;
}

// The size that the window's own ConfigureNotify events keep: every frame asks
// for it, and asking the server would cost three round trips a frame.
bool client_rect(window_handle handle, rect& out) {
    window* w = live_window(handle);
    if (!w) return false;
    out = rect{0, 0, w->width, w->height};
    return true;
}

bool is_minimised(window_handle handle) {
    const window* w = live_window(handle);
    return w && w->minimised;
}

bool is_maximised(window_handle handle) {
    window* w = live_window(handle);
    std::vector<long> atoms;
    if (!w ||
        !read_property_longs(*w->connection, w->xid, w->connection->net_wm_state, XA_ATOM, atoms)) {
        return false;
    }
    const auto has = [&](Atom a) {
        return std::find(atoms.begin(), atoms.end(), static_cast<long>(a)) != atoms.end();
    };
    return has(w->connection->net_wm_state_maximized_vert) &&
           has(w->connection->net_wm_state_maximized_horz);
}

std::intptr_t default_answer(window_handle handle, const window_event& event) {
    if (event.type == window_event_type::close || event.type == window_event_type::server_lost) {
        close_window(handle);
    }
    return 0;
}

window_event plain_event(window_event_type type) {
    window_event event;
    event.type = type;
    return event;
}

std::intptr_t send_window_event(window* target, const window_event& event) {
    return target->procedure(target, event);
}

namespace {
// The procedure of every queued window event: a dead window gets nothing.
std::intptr_t deliver_to_live_window(window_handle handle, const window_event& event) {
    window* w = live_window(handle);
    return w ? w->procedure(w, event) : 0;
}
}  // namespace

void post_window_event(window* target, const window_event& event) {
    message queued;
    queued.window = target;
    queued.event = event;
    queued.procedure = deliver_to_live_window;
    post_message(queued);
}

}  // namespace platform
