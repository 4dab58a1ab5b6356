// The switch between display modes: where the old window stood, its release,
// the move to the desktop that the core client named, and the new window.
#include "graphics_host/mode_switch.h"

#include "boinc_api.h"
#include "graphics_host/graphics_library_loader.h"
#include "graphics_host/graphics_window.h"

namespace {

bool mode_has_window(graphics_mode mode) {
    return mode == mode_window || mode == mode_fullscreen || mode == mode_blankscreen;
}

// Keeps where an ordinary window stands, so that the next one opens there.
void remember_window_rect() {
    host_state_type& s = host_state;
    const graphics_library_calls* library = loaded_graphics_library();
    if (s.current_graphics_mode == mode_fullscreen || !s.graphics_window || !library) return;
    if (library->is_minimised(s.graphics_window) || library->is_maximised(s.graphics_window)) {
        s.saved_window_rect = default_window_rect;
        return;
    }
    platform::rect outer{};
    if (library->outer_rect(s.graphics_window, outer)) s.saved_window_rect = outer;
}

// Moves to the window station and desktop that the core client named; the
// mode becomes mode_unsupported when either cannot be opened.
graphics_mode move_to_requested_desktop(graphics_mode mode, const graphics_request_type& request) {
    if (boinc_is_standalone() || !request.window_station[0] || !request.desktop[0]) return mode;
    return enter_requested_desktop(request.window_station, request.desktop) ? mode
                                                                            : mode_unsupported;
}

}  // namespace

void set_graphics_mode(graphics_mode mode, const graphics_request_type& request) {
    if (mode == host_state.current_graphics_mode) return;
    remember_window_rect();
    release_graphics_window();
    mode = move_to_requested_desktop(mode, request);
    host_state.current_graphics_mode = mode;
    if (mode_has_window(mode)) create_graphics_window();
}
