// What the program asks of its graphics library, the shared object beside it
// that holds everything that draws (the window layer on X and GLX, the task's
// window, the scene and its poster, freeglut's text, libjpeg). The program
// loads it the first time it needs a window, so that a host without a
// desktop's GL or X libraries still runs the job; this table is all that
// crosses between the two. The library posts its windows' events
// (platform/message_loop.h) into the program's queue.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "task_window/task_window.h"

// Bumped whenever the table below changes, so that a library of another build
// is refused rather than called wrongly.
constexpr unsigned graphics_library_interface = 2;

struct graphics_library_calls {
    // The task's window class, whose windows call `procedure`; false when it
    // is registered already. Unregistering fails while its window exists.
    bool (*register_window_class)(platform::window_procedure procedure);
    bool (*unregister_window_class)();

    // Moves to the named window station (an X display) and desktop (a screen
    // of it) for the windows that follow; false when either cannot be opened.
    bool (*enter_desktop)(const char* window_station, const char* desktop);
    // Back to the process's first window station and desktop; the named desktop is
    // closed, the named station kept for the next window.
    void (*leave_desktop)();

    // The task's window over the whole screen, or an ordinary one at the outer
    // rectangle `outer`, with its GL context current. `window` and the cursor's
    // place at creation are set as soon as the window exists; a window that GL
    // cannot be had for stays up without a context.
    task_window_failure (*open_window)(bool covers_screen, const platform::rect& outer,
                                       const char* title, platform::window_handle& window,
                                       platform::point& creation_cursor_pos);
    // The window that open_window made, with its context; nothing without one.
    void (*close_window)();
    // Whether the window has a GL context to draw with.
    bool (*window_has_gl)();
    // Shows the frame just drawn.
    void (*swap)();

    bool (*client_rect)(platform::window_handle window, platform::rect& out);
    // Outer rectangle on the screen, the window manager's frame included.
    bool (*outer_rect)(platform::window_handle window, platform::rect& out);
    bool (*is_minimised)(platform::window_handle window);
    bool (*is_maximised)(platform::window_handle window);
    bool (*bring_to_front)(platform::window_handle window);
    // For a window whose server has gone that is not the one in force.
    void (*close_other_window)(platform::window_handle window);

    // What the task's window does alike in both programs (task_window_messages.h),
    // with the library's scene; false for an event the caller answers.
    bool (*answer_common_event)(platform::window_handle window, const platform::window_event& event,
                                bool& visible);
    std::intptr_t (*default_answer)(platform::window_handle window,
                                    const platform::window_event& event);
    bool (*ends_full_screen)(const platform::window_event& event,
                             const platform::point& creation_cursor_pos);
    platform::point (*cursor_position)();

    // The scene's callbacks (scene/app_graphics.h), which the library links by name.
    void (*app_graphics_init)();
    void (*app_graphics_draw_frame)(int width, int height, double time);
    void (*app_graphics_prefs_reread)();
    void (*boinc_app_key_press)(int key, int key_data);
    void (*boinc_app_key_release)(int key, int key_data);
    void (*boinc_app_pointer_move)(int x, int y, bool left, bool middle, bool right);
    void (*boinc_app_pointer_button)(int x, int y, int which, bool down);
};

// The library's one entry, looked up by this name; null for another interface.
extern "C" const graphics_library_calls* zorvath_fold_graphics_library(unsigned interface);
constexpr char graphics_library_entry[] = "zorvath_fold_graphics_library";
