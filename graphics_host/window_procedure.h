// The graphics window's class and procedure: closing, input for the scene,
// and the end of a full-screen display at the first sign of a user.
#pragma once

#include <cstdint>

#include "platform/window.h"

struct graphics_library_calls;

// The number that "BOINCSetForegroundWindow" was registered as, during static
// initialisation; a client message of that name brings the window to the front.
extern const unsigned set_foreground_message;

// The task window's class with this procedure, in the graphics library just
// loaded. A failure shows the message box "Failed To Register The Window
// Class." and gives false.
bool register_window_class(const graphics_library_calls& library);
// A failure shows the message box "Could Not Unregister Class."; true either
// way, and true at once when no graphics library was ever loaded.
bool unregister_window_class();

std::intptr_t graphics_window_proc(platform::window_handle window,
                                   const platform::window_event& event);

// Which button (0 left, 1 middle, 2 right) a button event is about, and
// whether it went down; false, leaving both alone, for any other event.
bool decode_mouse_button(const platform::window_event& event, int& which, bool& down);
