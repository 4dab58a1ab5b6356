// The task's window as both programs make it: the in-process host for the
// core client, and the companion for the desktop's user. Whatever looks for
// the task's window (a screensaver, a test, a person) finds the same class,
// title rule, first place, styles and pixel format from either. It knows no
// scene: each program hands it its own.
#pragma once

#include "platform/window.h"

// The class both programs register their window under.
inline constexpr char task_window_class_name[] = "BOINC_app";
// The title before the init data or a published state names the application.
inline constexpr char default_task_window_title[] = "BOINC Application";
// Where the first ordinary window goes: 640 x 480 without a frame at (50, 50).
constexpr platform::rect default_window_rect{50, 50, 690, 530};
// At most this many frames in a second, in either program.
constexpr int frame_cap_per_second = 30;

// The screen of the thread's desktop, as a rectangle at the origin.
platform::rect screen_rect();

// The class that the task's windows are of, registered once by each program:
// the procedure its windows call. Its name is every task window's WM_CLASS.
struct task_window_class;
// The class with this procedure; null, with nothing registered, when it is
// registered already.
const task_window_class* register_task_window_class(platform::window_procedure procedure);
// False for anything but the class that registering gave (null included),
// and while a window of the class is open.
bool unregister_task_window_class(const task_window_class* registered);

// A program's task window, filled in by opening as it goes and emptied by closing.
struct task_window_handles {
    platform::window_handle window = nullptr;
    // Where the frames are drawn and swapped, once the window has a GL visual:
    // a Windows program swaps through the window's device context, and on X
    // the window is its own, so this is the window again.
    platform::window_handle window_dc = nullptr;
    platform::gl_context_handle gl_context = nullptr;
    // Where the cursor was when the window was made: full screen ends when it moves.
    platform::point creation_cursor_pos{0, 0};
};

// What kept a window from opening whole.
enum class task_window_failure { none, no_window, no_pixel_format, no_gl_context, not_current };

// Makes a window of the registered class, covering the screen or an ordinary
// one at the outer rectangle `area`, with the cursor hidden in full screen
// and shown otherwise; gives it a current GL context, shows it and focuses
// it; the caller sets its scene up in it then. A window that GL cannot be had
// for stays up without a device or GL context. No window without the class.
task_window_failure open_task_window(bool fullscreen, const platform::rect& area, const char* title,
                                     task_window_handles& handles);

// Makes a window of the registered class that fills `parent`, another
// program's window (a screensaver's), with a current GL context, and shows
// it there; it takes no focus and leaves the cursor to the parent. As
// open_task_window, a window that GL cannot be had for stays up without a
// device or GL context.
task_window_failure open_task_window_inside(platform::foreign_window_id parent, const char* title,
                                            task_window_handles& handles);

// Deletes the GL context and destroys the window; every handle is empty afterwards.
void close_task_window(task_window_handles& handles);
