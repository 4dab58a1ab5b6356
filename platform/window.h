// Windows with their GL contexts, the cursor, window stations and desktops,
// as the graphics host and the companion use them, on Xlib and GLX.
//
// A window station is an X server, named as DISPLAY names it (":0"); a
// desktop is a screen of the process's window station, named by its number
// ("0"). Windows are made on the calling thread's desktop. X events become
// window events (message_loop.h) in the event pump that each connection to
// an X server adds to the message loop.
//
// Not provided: child windows of the program's own windows (but for a bottom
// strip, below), menus, icons, painting other than black. A window manager is asked, by its EWMH
// conventions, for the frame it will add and for full screen
// (x11_window_manager.cpp); with none a window's outer rectangle is its
// client area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_loop.h"

namespace platform {

struct rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct point {
    std::int32_t x;
    std::int32_t y;
};

// ---- windows ----

// What a window is for: an ordinary one in the window manager's frame, or
// one that covers its screen above every other window, with the keyboard.
enum class window_kind { ordinary, covers_screen };

// Opens a window on the thread's desktop, in screen coordinates (read afresh
// from the primary monitor, see screen_rect), with the GL visual that every
// window of the program draws with (RGBA, double-buffered, a depth buffer of
// at least 16 bits, colour as close to 32 bits as the screen has), or the
// screen's default visual where GL has none. `outer` is the outer rectangle,
// the window manager's frame included; a window that covers the screen takes
// it as given. `class_name` is its WM_CLASS, by which a screensaver or a
// person finds it. The procedure gets `created` before this returns, and
// every event of the window afterwards. Null when the desktop's X server
// cannot be reached or the procedure refuses the window (returns -1).
window_handle open_window(window_kind kind, const rect& outer, const char* title,
                          const char* class_name, window_procedure procedure);
// A window of another program, by the id its window system gives it: the
// window that a screensaver hands a program to draw in.
using foreign_window_id = unsigned long;
// Opens a window that fills `parent` from its corner, inside it and above
// its other children, on the thread's desktop's X server, with the same GL
// visual as open_window's. No window manager sees it: it has no frame, no
// focus of its own and no place on the screen but its parent's. Its size is
// the parent's when it is made; following the parent's later changes is
// the caller's. Null when the parent is no window of that server (gone
// already, or never one), the server cannot be reached or the procedure
// refuses the window.
window_handle open_window_inside(foreign_window_id parent, const char* title,
                                 const char* class_name, window_procedure procedure);
// The procedure gets `destroyed` first; false for a handle that is not a live window.
bool close_window(window_handle window);
// Replaces the title (WM_NAME and _NET_WM_NAME); false for a handle that is
// not a live window or whose X server has gone away.
bool set_title(window_handle window, const char* title);
bool is_window(window_handle window);
void show_window(window_handle window);
void set_focus(window_handle window);
// Raised, and the window manager asked to activate it.
bool bring_to_front(window_handle window);
// Outer rectangle in screen coordinates, the window manager's frame included.
bool outer_rect(window_handle window, rect& out);
// Client rectangle, in pixels: always at (0, 0).
bool client_rect(window_handle window, rect& out);
// As the window manager last said (WM_STATE).
bool is_minimised(window_handle window);
bool is_maximised(window_handle window);
// Paints the client area black.
void paint_black(window_handle window);
// What a window does with an event its procedure leaves: a close, or the
// loss of its X server, closes it; everything else is ignored.
std::intptr_t default_answer(window_handle window, const window_event& event);

// The screen of the thread's desktop: its X screen's primary monitor, read
// afresh, as a rectangle at the origin; false when its X server cannot be
// reached. Screen coordinates start at that monitor's top-left corner, so
// that on a desk of several monitors they may be negative or lie beyond it.
// They count in units of the desk's scale (desk_scale), as a program that
// knows nothing of a desk's pixels per point counts: a window's place and
// size, the screen and the cursor are in units; a window's client size, its
// events' sizes and what GL draws are in pixels, so that the picture is
// sharp. Full screen is every pixel of the monitor.
bool screen_rect(rect& out);

// The scale that the thread's desktop asks of X programs, read afresh: the
// DPI it publishes over 96, or its window scaling factor, whichever is
// larger; else GDK_SCALE; ZORVATH_FOLD_SCALE over them all; from 1 to 4.
// Values that cannot be taken are said once each on standard error.
double desk_scale();
// The scale a window was made with, or that rescale_window last gave it; 1
// for a handle that is not a live window.
double window_scale(window_handle window);
// Gives an open window a new scale: an ordinary window keeps its size in
// units, and so changes its size in pixels, its corner where it is; one that
// covers the screen or fills another's window keeps its pixels. False for a
// handle that is not a live window.
bool rescale_window(window_handle window, double scale);

// A number from 0xC000 to 0xFFFF, the same for every call with the same name;
// a client message of an atom of that name comes as a `registered` event.
// Needs no display, so it may run during static initialisation.
unsigned register_window_message(const char* name);
// The names registered so far, the first one's number 0xC000.
const std::vector<std::string>& registered_message_names();

// One line on standard error: caption, then text.
void message_box(const char* text, const char* caption);

// A picture along the bottom of a window, full width, that the X server keeps
// and paints by itself (a child window with it as background), so that a line
// that changes now and then costs the window's GL frames nothing. The pixels
// are RGBA bytes, rows from the bottom up, as glReadPixels gives them. A new
// call replaces the picture and places the strip again for the window's
// present height; the strip keeps to the bottom when the window is resized.
// False when the server cannot show it: the window then has no strip.
bool set_bottom_strip(window_handle window, const std::uint8_t* rgba_rows_bottom_up, int width,
                      int height);

// ---- GL contexts ----

// Whether GL had a visual for the window when it was opened.
bool has_gl_visual(window_handle window);

struct gl_context;
using gl_context_handle = gl_context*;
// A context for the window's visual; null for a window without a GL visual.
gl_context_handle create_gl_context(window_handle window);
// With two nulls the thread is left without a current context.
bool make_current(window_handle window, gl_context_handle context);
bool delete_gl_context(gl_context_handle context);
bool swap_buffers(window_handle window);

// ---- cursor ----

// Returns the new display count; the cursor shows while it is zero or more.
int show_cursor(bool show);
// Screen coordinates on the thread's desktop.
bool get_cursor_pos(point& out);

// ---- window stations and desktops ----

struct window_station;
using window_station_handle = window_station*;
struct desktop;
using desktop_handle = desktop*;

window_station_handle get_process_window_station();
window_station_handle open_window_station(const char* name);
bool set_process_window_station(window_station_handle station);
bool close_window_station(window_station_handle station);

desktop_handle get_thread_desktop();
// Opens a screen of the process's window station.
desktop_handle open_desktop(const char* name);
bool set_thread_desktop(desktop_handle desk);
bool close_desktop(desktop_handle desk);

}  // namespace platform
