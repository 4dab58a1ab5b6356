// The graphics thread's message queue, on POSIX: windows' events, a thread
// timer delivered only when nothing else waits, and event sources (X
// connections) whose descriptors the loop waits on until the timer's next tick.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

struct window;  // defined by the window layer
using window_handle = window*;

// What happened to a window. X events become these in one switch
// (x11_events.cpp); `created`, `destroyed` and the first `resized` are
// delivered inside the call that causes them, the others through the queue.
enum class window_event_type : unsigned char {
    created,
    destroyed,
    resized,  // also on minimising, with a size of 0 x 0
    paint,    // part of the window was exposed
    close,    // the window manager's close
    key_down,
    key_up,
    // Alt held, or F10: keys that a window manager may take for itself.
    system_key_down,
    system_key_up,
    pointer_moved,
    button_down,
    button_up,
    wheel,
    // The window's X server has gone away: only the handle remains.
    server_lost,
    // A client message whose atom is a registered name (register_window_message).
    registered,
};

enum class pointer_button : unsigned char { none, left, middle, right };

// The buttons held, after the event.
struct buttons_held {
    bool left = false;
    bool middle = false;
    bool right = false;
};

// One event, its fields by what it is; the others stay zero.
struct window_event {
    window_event_type type = window_event_type::created;
    // resized: the client area's size, 0 x 0 while minimised.
    int width = 0;
    int height = 0;
    bool minimised = false;
    bool maximised = false;
    // Keys: the virtual-key code, and the key data that the scene's key
    // handlers receive as it comes: repeat count 1 in bits 0 to 15, the scan
    // code in bits 16 to 23, bit 30 for a key that was down, bit 31 on release.
    unsigned key = 0;
    std::uint32_t key_data = 0;
    // Pointer events: where, in the window's client area (the wheel's on the
    // screen), in units of the desk's scale; the buttons held; the button
    // that went down or up.
    int x = 0;
    int y = 0;
    buttons_held buttons;
    pointer_button button = pointer_button::none;
    // wheel: 120 a notch away from the user, -120 towards.
    int wheel_delta = 0;
    // registered: the number of the name.
    unsigned registered = 0;
};

using window_procedure = std::intptr_t (*)(window_handle, const window_event& event);
using timer_procedure = void (*)();

enum class message_kind : unsigned char { window_event, timer, quit };

struct message {
    message_kind kind = message_kind::window_event;
    window_handle window = nullptr;
    window_event event;
    window_procedure procedure = nullptr;  // where dispatch delivers a window event
};

// Waits for the next message of the calling thread's queue. Returns false
// when it is the quit, true otherwise.
bool get_message(message& out);

// Delivers a window event to its window's procedure, or a tick to the timer
// procedure.
std::intptr_t dispatch_message(const message& msg);

// Appends a message to the queue; safe from the queue's own thread only.
void post_message(const message& msg);

// Makes get_message return false once the messages queued before it are taken.
void post_quit_message();

// Installs the one periodic thread timer (a later call replaces it; false for
// a period of 0 or no procedure). A tick is delivered only when no
// other message waits; ticks that fall due meanwhile are not made up.
bool set_thread_timer(unsigned period_ms, timer_procedure procedure);

// The clock that the timer's schedule is read on: the monotonic clock, unless
// a test puts one of its own in its place to have a tick fall due at a moment
// that a real run reaches only by chance; null puts the monotonic clock back.
using timer_clock = std::chrono::steady_clock::time_point (*)();
void set_timer_clock(timer_clock clock);

// Keeps the loop's thread out of the window system and GL while another
// thread ends the process: at exit, the loop stops at its next message and
// never resumes, so the libraries' exit-time clean-up never runs under a frame;
// should that clean-up hang, the stopped loop ends the process with exit's status.
void park_loop_at_process_exit();

// An event source: `pump` moves whatever the source has ready into the queue
// with post_message, without blocking. The loop calls it before it sleeps and
// whenever `fd` becomes readable.
using source_pump = void (*)(void* context);
void add_event_source(int fd, source_pump pump, void* context);
void remove_event_source(int fd);

}  // namespace platform
