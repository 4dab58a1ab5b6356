// The task's window (task_window/), with a procedure of its own: the
// companion has no display modes to return to, so a close, a lost X server or
// any sign of a user in full screen ends it.
#include "companion/companion_window.h"

#include <algorithm>

#include "companion/companion_exit.h"
#include "companion/companion_log.h"
#include "companion/companion_state.h"
#include "companion/screensaver_window.h"
#include "scene/app_graphics.h"
#include "task_window/task_window.h"
#include "task_window/task_window_messages.h"

namespace {

constexpr int gap_beside_task_window = 20;

const window_scene_callbacks scene_callbacks{app_graphics_init, app_graphics_resize};

bool in_fullscreen() { return companion_state.presentation == companion_presentation::fullscreen; }

// The task's own size, beside where the task's own window opens, so that when
// both show (under the emulator) neither hides the other; moved left as far
// as needed to stay on the screen.
platform::rect ordinary_window_rect() {
    const platform::rect& task = default_window_rect;
    const int width = task.right - task.left;
    const int screen_width = screen_rect().right;
    int left = task.right + gap_beside_task_window;
    if (screen_width > 0 && left + width > screen_width) left = std::max(0, screen_width - width);
    return platform::rect{left, task.top, left + width, task.bottom};
}

// In a window keys reach the scene, which logs them. System keys (Alt held, F10) are the window
// manager's, as in the task's window.
void on_key(const platform::window_event& event) {
    const int key = static_cast<int>(event.key);
    const int key_data = static_cast<int>(event.key_data);
    if (event.type == platform::window_event_type::key_down) {
        boinc_app_key_press(key, key_data);
    } else if (event.type == platform::window_event_type::key_up) {
        boinc_app_key_release(key, key_data);
    }
}

// The screensaver's window for this companion, if it was started in one; an
// end when that window went before the companion could start in it.
screensaver_window screensaver_window_to_fill() {
    screensaver_window saver;
    // An explicit --fullscreen is the user's, whatever the environment says.
    if (in_fullscreen()) return saver;
    if (find_screensaver_window(saver) == screensaver_window_finding::gone) {
        end_companion(0, screensaver_end_text(screensaver_end::window_gone));
    }
    return saver;
}

task_window_failure open_in_screensaver_window(companion_state_type& s) {
    const task_window_failure failure =
        open_task_window_inside(s.saver.window, s.title.c_str(), s.task_window);
    // The window may go at any step of the start, the GL context's among them:
    // whatever failed then, the screensaver has ended, and so does the companion.
    if (failure != task_window_failure::none && !screensaver_window_exists(s.saver)) {
        end_companion(0, screensaver_end_text(screensaver_end::window_gone));
    }
    return failure;
}

}  // namespace

bool open_companion_window() {
    companion_state_type& s = companion_state;
    if (!register_task_window_class(companion_window_proc)) {
        companion_log("cannot register the window class.");
        return false;
    }
    if (s.title.empty()) s.title = default_task_window_title;
    s.saver = screensaver_window_to_fill();
    const task_window_failure failure =
        s.saver.window != 0 ? open_in_screensaver_window(s)
                            : open_task_window(in_fullscreen(), ordinary_window_rect(),
                                               s.title.c_str(), s.task_window);
    if (failure == task_window_failure::no_window) {
        companion_log("cannot open a window on the display.");
        return false;
    }
    if (failure != task_window_failure::none) {
        companion_log("cannot draw with GL in the window.");
        return false;
    }
    set_scene_pixel_scale(platform::window_scale(s.task_window.window));
    app_graphics_init();
    return true;
}

void follow_desk_scale() {
    const platform::window_handle window = companion_state.task_window.window;
    const double scale = platform::desk_scale();
    if (!window || scale == platform::window_scale(window)) return;
    companion_log("the desk's scale is now %g", scale);
    platform::rescale_window(window, scale);
    set_scene_pixel_scale(scale);
}

void set_companion_title(const std::string& title) {
    if (title == companion_state.title) return;
    companion_state.title = title;
    platform::set_title(companion_state.task_window.window, title.c_str());
}

std::intptr_t companion_window_proc(platform::window_handle window,
                                    const platform::window_event& event) {
    companion_state_type& s = companion_state;
    if (answer_common_event(window, event, scene_callbacks, s.window_visible)) return 0;
    // In full screen the first sign of a user ends the companion, as the
    // screensaver's full screen does.
    if (in_fullscreen() && ends_full_screen(event, s.task_window.creation_cursor_pos)) {
        end_companion(0, nullptr);
    }
    if (is_key_event(event)) {
        on_key(event);
        return 0;
    }
    switch (event.type) {
        // The scene ignores the pointer.
        case platform::window_event_type::button_down:
        case platform::window_event_type::button_up:
        case platform::window_event_type::pointer_moved:
        case platform::window_event_type::wheel:
            return 0;
        case platform::window_event_type::close:
            end_companion(0, nullptr);
        case platform::window_event_type::server_lost:
            end_companion(0, "the X server has gone away");
        default:
            break;
    }
    return platform::default_answer(window, event);
}
