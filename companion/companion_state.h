// All state of the companion in one record, used by its one thread: the
// window and its GL context, what the slot has shown so far, and the pacing
// of looks and frames.
#pragma once

#include <string>

#include "companion/companion_arguments.h"
#include "companion/companion_words.h"
#include "companion/frame_pacer.h"
#include "companion/screensaver_embedding.h"
#include "companion/screensaver_window.h"
#include "companion/state_watch.h"
#include "companion/status_line.h"
#include "companion/task_process_watch.h"
#include "platform/window.h"
#include "task_window/task_window.h"

struct companion_state_type {
    companion_presentation presentation = companion_presentation::window;
    // The window, its GL context and where the cursor was when it was made.
    task_window_handles task_window;
    // False while the window is minimised: no frames are drawn then.
    bool window_visible = true;
    // The title the window shows now.
    std::string title;

    state_watch_type watch;
    // The task's process, watched from the message loop where it can be.
    task_process_watch task_process;
    // Monotonic seconds of the next look at the slot, and at the desk's scale.
    double next_look = 0;
    double next_scale_look = 0;
    frame_pacer pacer;
    // Whether the last look showed a task, once it has been logged.
    bool view_logged = false;
    bool showing_task = false;
    // The screensaver's window that took ours in, if one did.
    embedding_watch embedding;
    // The screensaver's window that ours fills, when one was given.
    screensaver_window saver;
    // The words of the desktop's language, read once at start.
    companion_words words;
    // The status line's text for what the last look showed: made at each
    // look, not each frame, since nothing else changes it.
    std::string status_text;
    // The status line's band as last drawn.
    status_band_cache status_band;
    // The poster phase as the last frame drew it.
    bool poster_shown = false;
};

// Never reset: the companion's tests run it as a process of its own.
extern companion_state_type companion_state;
