// The end of the task's process, as soon as it comes: the client empties an
// ended task's slot only a second or so later, and a task that no longer
// runs has no graphics to show (the Manager greys out Show graphics for it).
#pragma once

#include "task_state/task_state.h"

struct task_process_watch {
    // The writer that the last state named, watched or not.
    long pid = 0;
    // Its process descriptor while it is watched, else -1.
    int descriptor = -1;
    // Called from the message loop once the watched process has ended.
    void (*on_end)() = nullptr;
};

// At each look that read a state: watches the process that the state names,
// once /proc shows a process of that number that started before the state
// was written (a number used again since is someone else's). Where /proc
// hides it (mounted with hidepid) or the kernel gives no process descriptor,
// nothing is watched and the state's own rules end the companion.
void watch_task_process(task_process_watch& watch, const task_state& state);
