// The companion's window title: the application's name first, as the
// in-process window's title, then the task's, so that a volunteer running two
// tasks tells their windows apart in the task bar.
#pragma once

#include <cstddef>
#include <string>

#include "task_state/task_state.h"

// The most of a task's name that the title shows, in characters: enough for
// a project's usual names, short enough to leave a task bar's button the
// application's name.
constexpr std::size_t longest_task_name_in_title = 40;

// "<application> — <task>", or the application's name alone for a task that
// publishes no name. The application's name goes as the in-process window
// shows it (printable ASCII); the task's as shown_name() makes a name
// displayable, and a longer one shortened in the middle, where names of one
// project's tasks differ least: their start names the batch, their end the
// workunit's number and the result's copy.
std::string companion_title(const task_state& state);

// `text` cut to at most `longest` characters (code points, so any script
// stays whole UTF-8) by an ellipsis in its middle.
std::u32string shortened_in_the_middle(const std::u32string& text, std::size_t longest);
