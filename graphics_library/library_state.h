// The graphics library's state, one record: the window it made for the
// program, its GL context, and the window stations and desktops it moved to.
// Only the program's graphics thread calls the library.
#pragma once

#include <string>

#include "platform/window.h"
#include "task_window/task_window.h"

struct library_state_type {
    // The window of the mode in force, its device and GL context; empty without one.
    task_window_handles task_window;
    // What register_window_class registered the class as. A Windows program
    // registers it under its module instance, which X has no counterpart of:
    // here it is the registration itself, which unregistering gives back.
    // Null after a failed unregistration, so that no later one can succeed.
    const task_window_class* app_instance = nullptr;
    // Taken at the first move to a named window station and desktop; leaving returns there.
    platform::window_station_handle initial_window_station = nullptr;
    platform::desktop_handle initial_desktop = nullptr;
    // The named station, kept open once named (library_calls.cpp says why),
    // and the named desktop while the windows use it.
    platform::window_station_handle opened_window_station = nullptr;
    std::string opened_window_station_name;
    platform::desktop_handle opened_desktop = nullptr;
};

extern library_state_type library_state;
