// The window's making and unmaking, step by step as both programs need it.
#include "task_window/task_window.h"

#include <algorithm>
#include <vector>

struct task_window_class {
    platform::window_procedure procedure = nullptr;
    // The windows opened with it; unregistering waits until none is left.
    std::vector<platform::window_handle> windows;
};

namespace {

// Each program registers the one class once; the record outlives it so that a
// handle given out stays comparable.
task_window_class the_class;
bool class_registered = false;

void hide_cursor() {
    while (platform::show_cursor(false) >= 0) {
    }
}

void reveal_cursor() {
    while (platform::show_cursor(true) < 0) {
    }
}

// Choosing and setting a pixel format has no X counterpart: X fixes a
// window's visual when it is made, and open_window made it GL's. What is
// left is the one failure: a window that GL had no visual for.
bool set_window_pixel_format(platform::window_handle window_dc) {
    return platform::has_gl_visual(window_dc);
}

task_window_failure attach_gl(task_window_handles& handles) {
    handles.window_dc = handles.window;
    if (!set_window_pixel_format(handles.window_dc)) return task_window_failure::no_pixel_format;
    handles.gl_context = platform::create_gl_context(handles.window_dc);
    if (!handles.gl_context) return task_window_failure::no_gl_context;
    if (!platform::make_current(handles.window_dc, handles.gl_context)) {
        return task_window_failure::not_current;
    }
    return task_window_failure::none;
}

// The window stays up without a GL context.
void give_up_on_gl(task_window_handles& handles) {
    if (handles.gl_context) platform::delete_gl_context(handles.gl_context);
    handles.gl_context = nullptr;
    handles.window_dc = nullptr;
}

void forget_closed_windows() {
    auto& windows = the_class.windows;
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](platform::window_handle w) { return !platform::is_window(w); }),
                  windows.end());
}

}  // namespace

platform::rect screen_rect() {
    platform::rect area{0, 0, 0, 0};
    platform::screen_rect(area);
    return area;
}

const task_window_class* register_task_window_class(platform::window_procedure procedure) {
    if (class_registered || !procedure) return nullptr;
    the_class = task_window_class{procedure, {}};
    class_registered = true;
    return &the_class;
}

bool unregister_task_window_class(const task_window_class* registered) {
    if (!class_registered || registered != &the_class) return false;
    if (std::any_of(the_class.windows.begin(), the_class.windows.end(), platform::is_window)) {
        return false;
    }
    the_class = task_window_class{};
    class_registered = false;
    return true;
}

task_window_failure open_task_window(bool fullscreen, const platform::rect& area, const char* title,
                                     task_window_handles& handles) {
    if (!class_registered) return task_window_failure::no_window;
    const platform::rect place = fullscreen ? screen_rect() : area;
    if (fullscreen) {
        hide_cursor();
    } else {
        reveal_cursor();
    }
    forget_closed_windows();
    handles.window = platform::open_window(
        fullscreen ? platform::window_kind::covers_screen : platform::window_kind::ordinary, place,
        title, task_window_class_name, the_class.procedure);
    if (!handles.window) return task_window_failure::no_window;
    the_class.windows.push_back(handles.window);

    platform::bring_to_front(handles.window);
    platform::get_cursor_pos(handles.creation_cursor_pos);
    const task_window_failure failure = attach_gl(handles);
    if (failure != task_window_failure::none) {
        give_up_on_gl(handles);
        return failure;
    }
    platform::show_window(handles.window);
    platform::set_focus(handles.window);
    return task_window_failure::none;
}

task_window_failure open_task_window_inside(platform::foreign_window_id parent, const char* title,
                                            task_window_handles& handles) {
    if (!class_registered) return task_window_failure::no_window;
    forget_closed_windows();
    handles.window =
        platform::open_window_inside(parent, title, task_window_class_name, the_class.procedure);
    if (!handles.window) return task_window_failure::no_window;
    the_class.windows.push_back(handles.window);
    const task_window_failure failure = attach_gl(handles);
    if (failure != task_window_failure::none) {
        give_up_on_gl(handles);
        return failure;
    }
    platform::show_window(handles.window);
    return task_window_failure::none;
}

void close_task_window(task_window_handles& handles) {
    platform::make_current(nullptr, nullptr);
    if (handles.gl_context) {
        platform::delete_gl_context(handles.gl_context);
        handles.gl_context = nullptr;
    }
    handles.window_dc = nullptr;
    if (handles.window) {
        platform::close_window(handles.window);
        handles.window = nullptr;
    }
}
