// The graphics library's side of the table: the task's window made as the
// companion makes its own (task_window/), on the window layer, with the
// scene that the library links.
#include "graphics_library/graphics_library.h"
#include "graphics_library/library_state.h"
#include "scene/app_graphics.h"
#include "task_window/task_window_messages.h"

library_state_type library_state;

namespace {

const window_scene_callbacks scene_callbacks{app_graphics_init, app_graphics_resize};

bool register_window_class(platform::window_procedure procedure) {
    const task_window_class* registered = register_task_window_class(procedure);
    if (!registered) return false;
    library_state.app_instance = registered;
    return true;
}

bool unregister_window_class() {
    if (unregister_task_window_class(library_state.app_instance)) return true;
    library_state.app_instance = nullptr;
    return false;
}

// The named window station, opened once and kept from one window to the
// next. A connection closed and opened again gets the server's freed client
// slot, so the next window has the id the last one had; Weston's X window
// manager (10.0.1, under Xwayland 22.1) now and then took the new window for
// the destroyed one and never showed it.
platform::window_station_handle window_station_named(const char* name) {
    library_state_type& s = library_state;
    if (s.opened_window_station && s.opened_window_station_name == name)
        return s.opened_window_station;
    if (s.opened_window_station) platform::close_window_station(s.opened_window_station);
    s.opened_window_station = platform::open_window_station(name);
    s.opened_window_station_name = s.opened_window_station ? name : "";
    return s.opened_window_station;
}

bool enter_desktop(const char* window_station, const char* desktop) {
    library_state_type& s = library_state;
    if (!s.initial_window_station)
        s.initial_window_station = platform::get_process_window_station();
    if (!s.initial_desktop) s.initial_desktop = platform::get_thread_desktop();
    if (!window_station_named(window_station)) return false;
    platform::set_process_window_station(s.opened_window_station);
    s.opened_desktop = platform::open_desktop(desktop);
    if (!s.opened_desktop) return false;
    platform::set_thread_desktop(s.opened_desktop);
    return true;
}

// Back to the first display and screen; the named station stays open for the next window.
void leave_desktop() {
    library_state_type& s = library_state;
    if (s.initial_window_station) platform::set_process_window_station(s.initial_window_station);
    if (s.initial_desktop) {
        platform::set_thread_desktop(s.initial_desktop);
        if (s.opened_desktop) platform::close_desktop(s.opened_desktop);
        s.opened_desktop = nullptr;
    }
}

task_window_failure open_window(bool covers_screen, const platform::rect& outer, const char* title,
                                platform::window_handle& window,
                                platform::point& creation_cursor_pos) {
    task_window_handles& opened = library_state.task_window;
    const task_window_failure failure = open_task_window(covers_screen, outer, title, opened);
    // The scene draws its pixel sizes at the scale the window was made with.
    set_scene_pixel_scale(platform::window_scale(opened.window));
    window = opened.window;
    creation_cursor_pos = opened.creation_cursor_pos;
    return failure;
}

void close_window() { close_task_window(library_state.task_window); }

bool window_has_gl() { return library_state.task_window.gl_context != nullptr; }

void swap() { platform::swap_buffers(library_state.task_window.window_dc); }

void close_other_window(platform::window_handle window) { platform::close_window(window); }

bool answer_common(platform::window_handle window, const platform::window_event& event,
                   bool& visible) {
    return answer_common_event(window, event, scene_callbacks, visible);
}

const graphics_library_calls calls{
    register_window_class,
    unregister_window_class,
    enter_desktop,
    leave_desktop,
    open_window,
    close_window,
    window_has_gl,
    swap,
    platform::client_rect,
    platform::outer_rect,
    platform::is_minimised,
    platform::is_maximised,
    platform::bring_to_front,
    close_other_window,
    answer_common,
    platform::default_answer,
    ends_full_screen,
    cursor_position,
    app_graphics_init,
    app_graphics_draw_frame,
    app_graphics_prefs_reread,
    boinc_app_key_press,
    boinc_app_key_release,
    boinc_app_pointer_move,
    boinc_app_pointer_button,
};

}  // namespace

extern "C" const graphics_library_calls* zorvath_fold_graphics_library(unsigned interface) {
    return interface == graphics_library_interface ? &calls : nullptr;
}
