// The host's window of the mode in force: made as the task's window is made
// (task_window/), through the graphics library, on the window station and
// desktop in force.
#pragma once

// The BOINC library's init data; its header clashes with Xlib's macros.
struct APP_INIT_DATA;

// The window's title: the init data's application name, else the default.
// The task's published state names the same, so the companion's window matches.
const char* graphics_window_title(const APP_INIT_DATA& init_data);

// Makes the window, pixel format and GL context for the mode in force. Where
// no window can be made (no display, no graphics library) the mode stays in
// force without one; the first such failure in the process leaves a log line,
// a window that GL cannot be had for one each time.
void create_graphics_window();
// Deletes the GL context, releases the device context, destroys the window and
// returns to the initial window station and desktop.
void release_graphics_window();

// Moves to the window station and desktop that a request names; false when
// either cannot be opened, or no graphics can be loaded to open them with.
bool enter_requested_desktop(const char* window_station, const char* desktop);
