// The window that XScreenSaver gives the hack that started the companion.
// XScreenSaver runs one hack per monitor, each with its monitor's window in
// XSCREENSAVER_WINDOW, which BOINC's screensaver (boincscr 7.20.5) passes on
// to the graphics app it starts. Left to itself, boincscr makes a 640 x 480
// window in the corner of that window and takes the app's window into it,
// picking it from the window manager's clients by its WM_COMMAND alone: with
// two monitors two boincscr may take each other's companion, or both the
// same one, leaving a managed window on the desktop after the screensaver.
// So a companion given its monitor's window draws in it itself, filling it,
// where no window manager (and so no boincscr) sees its window; boincscr
// then shows "screensaver loading" underneath and lets it be.
//
// The variable comes from whoever started the process, so it is trusted
// only as far as the X server confirms it: a top-level window on which
// XScreenSaver has named this companion's own launcher (_NET_WM_PID).
#pragma once

#include "platform/window.h"

struct screensaver_window {
    // 0 while the companion draws in a window of its own.
    platform::foreign_window_id window = 0;
    // The process that started the companion and that the window names: once
    // it is gone the screensaver has moved on, whether or not it says so.
    long launcher = 0;
};

enum class screensaver_window_finding {
    // None named, or one that is not this companion's to draw in (said in
    // one line): the companion opens a window of its own.
    none,
    found,
    // The window named is gone: the screensaver ended before the companion
    // could start in it.
    gone,
};

// Reads XSCREENSAVER_WINDOW and checks it on the thread's desktop's X server.
screensaver_window_finding find_screensaver_window(screensaver_window& out);

// Whether the window named is still a window of the server.
bool screensaver_window_exists(const screensaver_window& saver);

enum class screensaver_end {
    none,
    // The process that started the companion ended (XScreenSaver ends its
    // hacks, not their children) or is no longer its parent.
    launcher_gone,
    // The screensaver's window was destroyed, the companion's with it.
    window_gone,
    // Something destroyed the companion's own window.
    own_window_gone,
};

// Called at every look: keeps the companion's window filling the
// screensaver's window (it changes size with its monitor), inside it and
// above boincscr's own window there; says when the companion must end.
screensaver_end keep_filling_screensaver_window(platform::window_handle window,
                                                const screensaver_window& saver);

// For the log line at the end.
const char* screensaver_end_text(screensaver_end end);
