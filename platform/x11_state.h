// The window layer's X state, in one place, for the layer's own files only.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/x11_gl_visual.h"

namespace platform {

// One connection to an X server. When the server goes away the Display is
// kept but never used for requests again: GLX may still hold it.
// A window manager's frame around a window, in pixels on each side.
struct frame_extents {
    long left = 0;
    long right = 0;
    long top = 0;
    long bottom = 0;
    bool operator==(const frame_extents& o) const {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
    bool operator!=(const frame_extents& o) const { return !(*this == o); }
};

// What a screen's window manager has shown of its ways, for the manager that
// showed it. Kept per display and screen, not per connection: every window of
// the graphics host comes with a connection of its own, and a window that
// had to learn them again would be fitted wrong and then jump.
struct manager_knowledge {
    // The manager it is about: its check window and its name.
    unsigned long check_window = 0;
    std::string manager_name;
    // The frame the manager last put around a window, for a manager that
    // tells it only after mapping or never: the next window is fitted to it at once.
    bool frame_learned = false;
    frame_extents learned_frame;
    // The manager puts a window's client area, not its frame, at the position
    // asked for: learned from the first window, as its frame is.
    bool places_client_area = false;
};

struct x_connection {
    std::string name;
    Display* display = nullptr;
    bool lost = false;          // set by Xlib's I/O error exit handler
    bool lost_handled = false;  // its windows have been told
    Atom wm_protocols = None;
    Atom wm_delete_window = None;
    Atom wm_state = None;
    Atom net_wm_state = None;
    Atom net_wm_state_maximized_vert = None;
    Atom net_wm_state_maximized_horz = None;
    Atom net_frame_extents = None;
    Atom net_request_frame_extents = None;
    Atom net_supported = None;
    Atom net_supporting_wm_check = None;
    Atom net_wm_state_fullscreen = None;
    Atom net_wm_fullscreen_monitors = None;
    Atom net_wm_state_above = None;
    Atom net_active_window = None;
    Atom net_wm_name = None;
    Atom utf8_string = None;
    std::array<unsigned char, 256> virtual_keys{};
    std::bitset<256> keys_down;
    Cursor blank_cursor = None;

    x_connection() = default;
    x_connection(const x_connection&) = delete;
    x_connection& operator=(const x_connection&) = delete;
    ~x_connection();
};

// Null when the display cannot be opened. The connection feeds the message
// loop as an event source until it is destroyed or lost.
std::shared_ptr<x_connection> open_connection(const std::string& name);

// Runs once the connection is found lost: stops polling it and tells its windows.
void handle_connection_lost(x_connection& connection);

struct window {
    std::shared_ptr<x_connection> connection;
    ::Window xid = None;
    int screen = 0;
    XVisualInfo visual{};
    bool gl_visual = false;  // false: the screen's default visual, which GL cannot draw into
    Colormap colormap = None;
    GC gc = nullptr;
    window_procedure procedure = nullptr;
    bool alive = true;
    bool shown = false;
    // Minimised, as the window manager last said through WM_STATE.
    bool minimised = false;
    // Full screen through the window manager's convention rather than override-redirect.
    bool fullscreen_by_manager = false;
    // On a desk of several monitors, the Xinerama head that the manager's
    // full screen is told to cover once the window is mapped; -1 on one
    // monitor, where the manager's full screen is the screen.
    long fullscreen_head = -1;
    // Takes the keyboard focus once the server says it is mapped: a window
    // manager maps a managed window later, and focus on an unmapped one is refused.
    bool focus_when_mapped = false;
    // The window that had the focus before a full-screen window took it.
    ::Window focus_before = None;
    int width = 0;  // client size in pixels: as asked for, then as the last ConfigureNotify gave it
    int height = 0;
    // An ordinary window, in the window manager's frame: not one that covers
    // the screen or fills another program's window.
    bool ordinary = false;
    // Pixels to a unit of screen coordinates: the desk's scale when the window
    // was made, or as rescale_window last gave it.
    double scale = 1.0;
    // An ordinary window's client area was fitted to this outer size with the
    // frame assumed, until the manager's published frame has been seen.
    bool fits_outer_size = false;
    int outer_x = 0;  // the outer rectangle asked for
    int outer_y = 0;
    int outer_width = 0;
    int outer_height = 0;
    frame_extents assumed_frame;
    // The child window of set_bottom_strip, once there is one; it goes with its parent.
    ::Window bottom_strip = None;
    // The last window other than the root that took this one in, from the
    // server's ReparentNotify: a window manager's frame, or a program that
    // embeds it. It outlives a move back to the root, which is what tells an
    // embedder's window from no embedder at all.
    ::Window last_parent_not_root = None;
};

struct gl_context {
    std::shared_ptr<x_connection> connection;
    GLXContext context = nullptr;
};

struct window_station {
    std::string name;
    std::shared_ptr<x_connection> connection;

    // The live connection, opened again if the server was lost; null when it cannot be.
    x_connection* connect();
};

// Screen coordinates as the program counts them: from the primary monitor's
// corner, in units of the desk's scale (x11_screen_space.cpp).
struct screen_space {
    rect primary{};  // in root coordinates and pixels
    double scale = 1.0;
    bool operator==(const screen_space& o) const {
        return primary.left == o.primary.left && primary.top == o.primary.top &&
               primary.right == o.primary.right && primary.bottom == o.primary.bottom &&
               scale == o.scale;
    }
};

// A place in screen units and the pixels it was read from, in one screen space.
struct place_in_pixels {
    bool known = false;
    rect on_screen{};
    rect in_root{};
    screen_space space;
};

// Where the pointer was, in root coordinates, when a window was made: its
// movement is counted from there.
struct cursor_anchor {
    bool known = false;
    point in_root{};
};

struct desktop {
    std::shared_ptr<window_station> station;
    int screen = -1;  // -1: the display's default screen
    // The screen space as read when the last window was made.
    screen_space space;
    bool space_read = false;
    // Where the pointer was when the last window was made.
    cursor_anchor cursor;

    int screen_number();
};

struct x11_state {
    // The last few destroyed windows keep their record, marked dead, so that a
    // message still queued for one finds a dead handle rather than freed memory.
    std::vector<std::unique_ptr<window>> windows;
    std::vector<std::unique_ptr<gl_context>> contexts;
    gl_context* current_context = nullptr;
    std::shared_ptr<window_station> initial_station;
    std::vector<std::shared_ptr<window_station>> opened_stations;
    std::unique_ptr<desktop> initial_desktop;
    std::vector<std::unique_ptr<desktop>> opened_desktops;
    window_station* process_station = nullptr;
    desktop* thread_desktop = nullptr;
    int cursor_count = 0;
    // By display name and screen number, for the manager last seen on each.
    std::map<std::string, manager_knowledge> managers;
    // The place outer_rect gave last, with its pixels: a window reopened
    // there comes back to the pixel, which screen units cannot say.
    place_in_pixels last_outer_place;
    std::string last_outer_display;
    // The lines said about the desk's scale, each said once.
    std::set<std::string> scale_lines_said;
    // The display that an x_error_trap watches, and the first error it caught.
    Display* trapped_display = nullptr;
    int last_x_error = 0;
};

x11_state& x11();

// The live window whose handle this is, or null.
window* live_window(window_handle handle);
// The live window that an X window id on this connection belongs to, or null.
window* find_window(const x_connection& connection, ::Window xid);
std::shared_ptr<window_station> station_pointer(window_station* station);

// Delivers an event to a window's procedure now, inside the call that caused it.
std::intptr_t send_window_event(window* target, const window_event& event);
// Queues an event for a window; a window dead by then does not get it.
void post_window_event(window* target, const window_event& event);
// An event of this type with no fields set.
window_event plain_event(window_event_type type);

// Catches X errors of the display's requests between construction and
// finish(); errors of other displays (freeglut's, another window's) are ignored.
class x_error_trap {
  public:
    explicit x_error_trap(Display* display);
    x_error_trap(const x_error_trap&) = delete;
    x_error_trap& operator=(const x_error_trap&) = delete;
    ~x_error_trap();
    // Waits for the server to answer the requests so far; the first error code, or 0.
    int finish();

  private:
    Display* display_;
    Display* previous_display_;
    XErrorHandler previous_;
    bool finished_ = false;
};

void build_key_table(x_connection& connection);
// Pumps one connection's X events into the message queue.
void pump_connection(void* context);

// A 32-bit property of any window, its items as longs, as Xlib gives them;
// false when the window has none of that type or the server is gone.
bool read_property_longs(x_connection& connection, ::Window xid, Atom property, Atom type,
                         std::vector<long>& out);

// What the screen's window manager offers (x11_window_manager.cpp). With no
// window manager running, nothing is supported and windows have no frame.
bool window_manager_supports(x_connection& connection, int screen, Atom feature);

// What the window's display and screen have shown of the manager now
// running there; forgotten when another manager runs.
manager_knowledge& known_manager(window* w);
// The frame that the window manager puts around this unmapped window, asked
// for before mapping where the manager answers that; else the frame it has
// published for an earlier window on the display's screen; zero before any.
frame_extents expected_frame_extents(window* w);
// Once the manager publishes the frame of a window whose client area was fitted
// to an outer size: the client area refitted if the frame differs from the
// one assumed, and the frame remembered for the screen's next windows.
void fit_to_published_frame(window* w);
// Once a window whose client area was fitted to an outer size is mapped,
// under a manager that never publishes its frames: the frame read from the
// window tree, then as fit_to_published_frame.
void fit_to_frame_in_tree(window* w);
// The frame around a mapped window: the one the manager published, else the
// one the window tree shows; zero without either.
frame_extents current_frame_extents(window* w);
// Asks the window manager, before mapping, to show the window full screen and above others.
void request_manager_fullscreen(window* w);
// Once a full-screen window of a desk of several monitors is mapped: asks
// the manager to cover its fullscreen_head, the primary monitor, with it.
void request_fullscreen_monitor(window* w);
// After a full-screen window is gone: the focus back where it was, if nothing took it.
void give_focus_back(window* w);

// The X screen's primary monitor, in root coordinates: RandR's primary
// monitor, else its first, else Xinerama's first head, else the whole screen.
rect primary_monitor(Display* display, int screen);
// The index of Xinerama's head with exactly this rectangle (root
// coordinates), by which window managers number monitors; -1 when none has.
long xinerama_head_index(Display* display, const rect& area);
// The scale that the screen's desk asks of X programs, read afresh from what
// it publishes (x11_desk_scale.cpp); each value it could not take is said
// once on standard error.
double read_desk_scale(x_connection& connection, int screen);
// Reads the desktop's primary monitor and scale afresh into its space; false
// when its X server cannot be reached.
bool read_screen_space(desktop& desk);
// The desktop's screen space as read when its last window was made; read now
// if no window has been made on it yet.
const screen_space& known_screen_space(desktop& desk);
// Screen coordinates from root coordinates and back: the one place where the
// two meet, for a window's place on the way in and out and for the cursor.
// Units become pixels rounded to the nearest, and back.
point screen_to_root(const screen_space& space, point on_screen);
point root_to_screen(const screen_space& space, point in_root);
rect screen_to_root(const screen_space& space, const rect& on_screen);
rect root_to_screen(const screen_space& space, const rect& in_root);
// A length in pixels and in units.
int to_pixels(int units, double scale);
int to_units(int pixels, double scale);
// Where the pointer is on the desktop's screen, in root coordinates; false
// when it is on another screen or the server cannot be reached.
bool pointer_in_root(desktop& desk, point& out);
// Notes where the pointer is as a window is made (the desk's anchor).
void anchor_cursor(desktop& desk);
// The pointer in screen units, counted from the desk's anchor so that a move
// of one pixel is never rounded away.
point cursor_on_screen(desktop& desk, point in_root);

Cursor blank_cursor(x_connection& connection);
bool cursor_hidden();

}  // namespace platform
