#include "companion/window_title.h"

#include "companion/shown_text.h"
#include "task_window/task_window.h"

namespace {

constexpr char32_t ellipsis = 0x2026;
constexpr char between_names[] = " \u2014 ";  // an em dash between blanks

}  // namespace

std::u32string shortened_in_the_middle(const std::u32string& text, std::size_t longest) {
    if (text.size() <= longest || longest == 0) return text;
    // The start gets the odd character: it is read first.
    const std::size_t kept = longest - 1;
    const std::size_t tail = kept / 2;
    const std::size_t head = kept - tail;
    return text.substr(0, head) + ellipsis + text.substr(text.size() - tail);
}

std::string companion_title(const task_state& state) {
    std::string title =
        state.app_name.empty() ? default_task_window_title : printable_ascii(state.app_name);
    // No limit here: the whole name is shortened below, in the middle.
    const std::u32string task = shown_name(state.task_name, 0);
    if (task.empty()) return title;
    return title + between_names +
           encode_utf8(shortened_in_the_middle(task, longest_task_name_in_title));
}
