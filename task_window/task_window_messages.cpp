/*
 * Sorts a task window's events without keeping any state: answer_common_event passes creation and
 * new sizes to the scene and blackens the background, while ends_full_screen joins the key and
 * button tests with a cursor comparison, so the caller must hold both the `visible` flag and the
 * recorded cursor position.
 */
#include "task_window/task_window_messages.h"

using platform::window_event_type;

bool answer_common_event(platform::window_handle window, const platform::window_event& event,
                         const window_scene_callbacks& scene, bool& visible) {
    switch (event.type) {
        case window_event_type::created:
            scene.set_up();
            return true;
        case window_event_type::resized:
            // No other event touches `visible`, so the caller must give it a value before the
            // first resize.
            visible = !event.minimised;
            scene.resize(event.width, event.height);
            return true;
        case window_event_type::paint:
            platform::paint_black(window);
            return true;
        default:
            return false;
    }
}

bool is_key_event(const platform::window_event& event) {
    switch (event.type) {
        case window_event_type::key_down:
        case window_event_type::key_up:
        case window_event_type::system_key_down:
        case window_event_type::system_key_up:
            return true;
        default:
            return false;
    }
}

bool is_button_event(const platform::window_event& event) {
    return event.type == window_event_type::button_down ||
           event.type == window_event_type::button_up;
}

bool ends_full_screen(const platform::window_event& event,
                      const platform::point& creation_cursor_pos) {
    if (is_key_event(event) || is_button_event(event)) return true;
    if (event.type == window_event_type::wheel) return true;
    // A move event alone is not enough: one that finds the cursor still at its recorded place
    // keeps full screen.
    if (event.type != window_event_type::pointer_moved) return false;
    const platform::point now = cursor_position();
    return now.x != creation_cursor_pos.x || now.y != creation_cursor_pos.y;
}

platform::point cursor_position() {
    platform::point position{0, 0};
    platform::get_cursor_pos(position);
    return position;
}
