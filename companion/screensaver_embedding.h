// What BOINC's screensaver needs to take the companion's window into its own.
// boincscr (7.20.5) looks among the window manager's clients
// (_NET_CLIENT_LIST) for the window whose WM_COMMAND is the command it
// started, reparents it into its own window and makes it override-redirect.
// The window manager, losing its client, then unmaps it (Openbox 3.6 does),
// and neither boincscr nor the manager maps it again. Worse, the manager may
// take the window out of boincscr's again on its way to letting it go: seen
// with Openbox 3.6, whose reparent to the root arrives after boincscr's, so
// the window ends up override-redirect on the root, out of everyone's reach.
#pragma once

#include "platform/window.h"

// Names the command the companion was started with on its window, so that a
// launcher can find the window it started.
void advertise_launch_command(platform::window_handle window, int argc, char** argv);

// A screensaver may hand the window back once on purpose; one that keeps
// doing it is not fought any longer.
constexpr int embedder_returns_at_most = 3;

// The window that took the companion's in, once one did (0 before), and how
// often the window has been put back into it.
struct embedding_watch {
    unsigned long embedder = 0;
    int returns = 0;
};

enum class embedding_end {
    none,
    // The embedder was destroyed (with the companion's window inside, or
    // after its client's save-set put the window back on the root): the
    // screensaver has ended, and so must the companion.
    embedder_gone,
};

// Called at every look: learns the embedder (a parent other than the root
// while the window is override-redirect, which no window manager makes its
// clients), keeps the window mapped inside it, and puts the window back into
// it when something left it override-redirect on the root. Past
// embedder_returns_at_most, the window becomes an ordinary one again, which
// the window manager takes and the screensaver can find again. Whatever
// happened, the companion ends once the embedder is gone.
embedding_end keep_embedded(platform::window_handle window, embedding_watch& watch);
