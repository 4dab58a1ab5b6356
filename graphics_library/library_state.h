// The graphics library's state, one record: the window it made for the
// program, its GL context, and the window stations and desktops it moved to.
// Only the program's graphics thread calls the library.
#pragma once

#include "platform/window.h"

struct library_state_type {
    // The window of the mode in force, its device and GL context; null without one.
    platform::window_handle window = nullptr;
    platform::dc_handle window_dc = nullptr;
    platform::gl_context_handle gl_context = nullptr;
    platform::point creation_cursor_pos{0, 0};
    // The window class's instance; null after a failed unregistration.
    platform::instance_handle instance = nullptr;
    // Taken at the first move to a named window station and desktop; leaving returns there.
    platform::window_station_handle initial_window_station = nullptr;
    platform::desktop_handle initial_desktop = nullptr;
    // The named ones, while the windows use them.
    platform::window_station_handle opened_window_station = nullptr;
    platform::desktop_handle opened_desktop = nullptr;
};

extern library_state_type library_state;
