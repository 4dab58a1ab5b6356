// The graphics window's class and procedure: closing, input for the scene,
// and the end of a full-screen display at the first sign of a user; the
// events that the companion's window answers alike are the task window's,
// which the graphics library answers.
#include "graphics_host/window_procedure.h"

#include "boinc_api.h"
#include "graphics_host/graphics_library_loader.h"
#include "graphics_host/graphics_mode.h"
#include "graphics_host/host_state.h"
#include "graphics_host/mode_switch.h"
#include "graphics_host/process_exit.h"

const unsigned set_foreground_message =
    platform::register_window_message("BOINCSetForegroundWindow");

namespace {

using platform::window_event_type;

bool in_fullscreen() { return host_state.current_graphics_mode == mode_fullscreen; }

// In full screen the first sign of a user quits the display instead of reaching the scene.
bool quit_full_screen_at(const graphics_library_calls& library,
                         const platform::window_event& event) {
    if (!in_fullscreen()) return false;
    if (library.ends_full_screen(event, host_state.creation_cursor_pos)) {
        set_graphics_mode(mode_quit);
    }
    return true;
}

void on_close() {
    if (boinc_is_standalone()) end_standalone_run();
    set_graphics_mode(mode_hide_graphics);
}

// The key data goes to the scene as the layer packed it.
void on_key(const graphics_library_calls& library, const platform::window_event& event) {
    if (quit_full_screen_at(library, event)) return;
    const int key = static_cast<int>(event.key);
    const int key_data = static_cast<int>(event.key_data);
    if (event.type == window_event_type::key_down) {
        library.boinc_app_key_press(key, key_data);
    } else {
        library.boinc_app_key_release(key, key_data);
    }
}

void on_pointer_moved(const graphics_library_calls& library, const platform::window_event& event) {
    if (quit_full_screen_at(library, event)) return;
    const platform::point position = library.cursor_position();
    library.boinc_app_pointer_move(position.x, position.y, event.buttons.left, event.buttons.middle,
                                   event.buttons.right);
}

void on_button(const graphics_library_calls& library, const platform::window_event& event,
               int which, bool down) {
    if (quit_full_screen_at(library, event)) return;
    const platform::point position = library.cursor_position();
    library.boinc_app_pointer_button(position.x, position.y, which, down);
}

// The X server went away with the window: carry on as after a close under
// a core client, in every run, so that the job goes on.
void on_server_lost(const graphics_library_calls& library, platform::window_handle window) {
    if (window == host_state.graphics_window) {
        set_graphics_mode(mode_hide_graphics);
    } else {
        library.close_other_window(window);
    }
}

}  // namespace

bool register_window_class(const graphics_library_calls& library) {
    if (!library.register_window_class(graphics_window_proc)) {
        platform::message_box("Failed To Register The Window Class.", "ERROR");
        return false;
    }
    return true;
}

bool unregister_window_class() {
    const graphics_library_calls* library = loaded_graphics_library();
    if (library && !library->unregister_window_class()) {
        platform::message_box("Could Not Unregister Class.", "SHUTDOWN ERROR");
    }
    return true;
}

bool decode_mouse_button(const platform::window_event& event, int& which, bool& down) {
    if (event.type != window_event_type::button_down &&
        event.type != window_event_type::button_up) {
        return false;
    }
    switch (event.button) {
        case platform::pointer_button::left:
            which = 0;
            break;
        case platform::pointer_button::middle:
            which = 1;
            break;
        case platform::pointer_button::right:
            which = 2;
            break;
        default:
            return false;
    }
    down = event.type == window_event_type::button_down;
    return true;
}

std::intptr_t graphics_window_proc(platform::window_handle window,
                                   const platform::window_event& event) {
    // Only a window of the library calls here, so the library is loaded.
    const graphics_library_calls& library = *loaded_graphics_library();
    if (library.answer_common_event(window, event, host_state.window_visible)) return 0;
    int which = 0;
    bool down = false;
    if (decode_mouse_button(event, which, down)) {
        on_button(library, event, which, down);
        return 0;
    }
    switch (event.type) {
        case window_event_type::close:
            on_close();
            return 0;
        case window_event_type::key_down:
        case window_event_type::key_up:
            on_key(library, event);
            return 0;
        case window_event_type::pointer_moved:
            on_pointer_moved(library, event);
            return 0;
        case window_event_type::server_lost:
            on_server_lost(library, window);
            return 0;
        case window_event_type::registered:
            if (event.registered == set_foreground_message) library.bring_to_front(window);
            return 0;
        default:
            return library.default_answer(window, event);
    }
}
