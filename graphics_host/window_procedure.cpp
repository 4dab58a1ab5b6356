// The graphics window's class and procedure: closing, input for the scene,
// and the end of a full-screen display at the first sign of a user; the
// messages that the companion's window answers alike are the task window's,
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

bool in_fullscreen() { return host_state.current_graphics_mode == mode_fullscreen; }

// In full screen the first sign of a user quits the display instead of reaching the scene.
bool quit_full_screen_at(const graphics_library_calls& library, unsigned message) {
    if (!in_fullscreen()) return false;
    if (library.ends_full_screen(message, host_state.creation_cursor_pos)) {
        set_graphics_mode(mode_quit);
    }
    return true;
}

void on_close() {
    if (boinc_is_standalone()) end_standalone_run();
    set_graphics_mode(mode_hide_graphics);
}

void on_key(const graphics_library_calls& library, unsigned message, std::uintptr_t key,
            std::intptr_t key_data) {
    if (quit_full_screen_at(library, message)) return;
    if (message == platform::wm_keydown) {
        library.boinc_app_key_press(static_cast<int>(key), static_cast<int>(key_data));
    } else {
        library.boinc_app_key_release(static_cast<int>(key), static_cast<int>(key_data));
    }
}

void on_mouse_move(const graphics_library_calls& library, std::uintptr_t buttons) {
    if (quit_full_screen_at(library, platform::wm_mousemove)) return;
    const platform::point position = library.cursor_position();
    library.boinc_app_pointer_move(position.x, position.y, (buttons & platform::mk_lbutton) != 0,
                                   (buttons & platform::mk_mbutton) != 0,
                                   (buttons & platform::mk_rbutton) != 0);
}

void on_mouse_button(const graphics_library_calls& library, unsigned message, int which,
                     bool down) {
    if (quit_full_screen_at(library, message)) return;
    const platform::point position = library.cursor_position();
    library.boinc_app_pointer_button(position.x, position.y, which, down);
}

// The X server went away with the window: carry on as after a close under
// a core client, in every run, so that the job goes on.
void on_display_lost(const graphics_library_calls& library, platform::window_handle window) {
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

bool decode_mouse_button(unsigned message, int& which, bool& down) {
    switch (message) {
        case platform::wm_lbuttondown:
        case platform::wm_lbuttonup:
            which = 0;
            break;
        case platform::wm_mbuttondown:
        case platform::wm_mbuttonup:
            which = 1;
            break;
        case platform::wm_rbuttondown:
        case platform::wm_rbuttonup:
            which = 2;
            break;
        default:
            return false;
    }
    down = message == platform::wm_lbuttondown || message == platform::wm_mbuttondown ||
           message == platform::wm_rbuttondown;
    return true;
}

std::intptr_t graphics_window_proc(platform::window_handle window, unsigned message,
                                   std::uintptr_t wparam, std::intptr_t lparam) {
    // Only a window of the library calls here, so the library is loaded.
    const graphics_library_calls& library = *loaded_graphics_library();
    if (library.answer_common_message(window, message, wparam, lparam, host_state.window_visible)) {
        return 0;
    }
    int which = 0;
    bool down = false;
    if (decode_mouse_button(message, which, down)) {
        on_mouse_button(library, message, which, down);
        return 0;
    }
    switch (message) {
        case platform::wm_close:
            on_close();
            return 0;
        case platform::wm_keydown:
        case platform::wm_keyup:
            on_key(library, message, wparam, lparam);
            return 0;
        case platform::wm_mousemove:
            on_mouse_move(library, wparam);
            return 0;
        case platform::wm_display_lost:
            on_display_lost(library, window);
            return 0;
        default:
            break;
    }
    if (message == set_foreground_message) library.bring_to_front(window);
    return library.default_answer(window, message, wparam, lparam);
}
