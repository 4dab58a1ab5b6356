// The host's window of the mode in force and its GL context, and its release.
#include "graphics_host/graphics_window.h"

#include <cstdlib>

#include "boinc_api.h"
#include "graphics_host/graphics_library_loader.h"
#include "graphics_host/graphics_mode.h"
#include "graphics_host/host_log.h"
#include "graphics_host/host_state.h"

namespace {

// Once per process, whatever tests reset: a host that has no display to show
// the graphics on says so once, not at every request of the client's.
bool no_window_logged = false;

void log_no_window_once(const char* what) {
    if (no_window_logged) return;
    no_window_logged = true;
    log_host_failure(what);
}

// The window stays up without a GL context, and its mode stays in force.
void log_open_failure(task_window_failure failure) {
    switch (failure) {
        case task_window_failure::no_window:
            log_no_window_once("cannot create the window.");
            break;
        case task_window_failure::no_pixel_format:
            log_host_failure("no pixel format for the window.");
            break;
        case task_window_failure::no_gl_context:
            log_host_failure("cannot create a GL context for the window.");
            break;
        case task_window_failure::not_current:
            log_host_failure("cannot make the window's GL context current.");
            break;
        case task_window_failure::none:
            break;
    }
}

// Without a named window station the window goes to the one DISPLAY names:
// with none, there is nothing to load the graphics for.
bool display_to_open() {
    const char* display = std::getenv("DISPLAY");
    if ((display && *display) || host_state.on_named_desktop) return true;
    log_no_window_once("no display to show the graphics on (DISPLAY is not set).");
    return false;
}

}  // namespace

const char* graphics_window_title(const APP_INIT_DATA& init_data) {
    return init_data.app_name[0] ? init_data.app_name : default_task_window_title;
}

void create_graphics_window() {
    if (!display_to_open()) return;
    const graphics_library_calls* library = graphics_library();
    if (!library) return;
    APP_INIT_DATA init_data;
    boinc_get_init_data(init_data);
    const task_window_failure failure =
        library->open_window(host_state.current_graphics_mode == mode_fullscreen,
                             host_state.saved_window_rect, graphics_window_title(init_data),
                             host_state.graphics_window, host_state.creation_cursor_pos);
    if (failure == task_window_failure::none) {
        library->app_graphics_init();
    } else {
        log_open_failure(failure);
    }
}

void release_graphics_window() {
    const graphics_library_calls* library = loaded_graphics_library();
    host_state.graphics_window = nullptr;
    if (!library) return;
    library->close_window();
    library->leave_desktop();
    host_state.on_named_desktop = false;
}

bool enter_requested_desktop(const char* window_station, const char* desktop) {
    const graphics_library_calls* library = graphics_library();
    host_state.on_named_desktop = library && library->enter_desktop(window_station, desktop);
    return host_state.on_named_desktop;
}
