// The graphics thread's message queue: posted messages first, then whatever
// the event sources have ready, and the timer only when nothing else waits.
#include "platform/message_loop.h"

#include <poll.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct event_source {
    int fd;
    source_pump pump;
    void* context;
    bool woke_the_wait = false;  // its descriptor was ready when the last wait ended
};

std::chrono::steady_clock::time_point monotonic_now() { return std::chrono::steady_clock::now(); }

// All state of the queue; used by the graphics thread alone.
struct message_queue_state {
    std::deque<message> posted;
    std::vector<event_source> sources;
    std::vector<event_source> sources_walked;  // kept to spare an allocation a look
    std::vector<pollfd> waited_on;             // likewise for each wait without a watch
    std::vector<epoll_event> readiness;        // likewise for each watched wait
    // The kernel's watch over the sources' descriptors, kept from one wait to
    // the next: a wait then costs the kernel no hooking onto each descriptor
    // and unhooking again, which a poll does at every tick. -1 until the
    // first source and after the last; also -1 where the kernel gave none,
    // and then each wait names the descriptors afresh.
    int watch = -1;
    // The timer is a schedule on the monotonic clock, which the process
    // reads without entering the kernel: the wait ends when the next tick is
    // due, and no timer of the kernel's has to be read to know that it is.
    timer_procedure on_timer = nullptr;
    std::chrono::steady_clock::time_point timer_start;
    std::chrono::steady_clock::duration timer_period{};
    std::chrono::steady_clock::time_point timer_next_due;
    timer_clock now = monotonic_now;  // the schedule's clock (a test's own in its place)
};

// Written by the exiting thread, read by the loop's thread.
std::atomic<bool> process_exiting{false};
std::atomic<bool> loop_parked{false};
std::atomic<int> process_exit_status{0};
std::atomic<std::thread::id> loop_thread{};

// Long enough for any frame to end; a loop that never comes back (blocked
// in a library) must not hold the exit up for ever.
constexpr auto longest_park_wait = std::chrono::seconds(10);
// WORKAROUND(freeglut 3.4.0, libX11 1.8.4, Debian 12; kept for freeglut 2.8.1,
// Debian 11, which the release build links): an exit-time clean-up that hangs
// (seen with libraries tidying up a lost X connection) must not keep the task
// alive: the parked thread ends it then.
constexpr auto longest_exit_clean_up = std::chrono::seconds(15);

void park_if_process_exiting() {
    if (!process_exiting.load()) return;
    loop_parked.store(true);
    std::this_thread::sleep_for(longest_exit_clean_up);
    _exit(process_exit_status.load());
}

void wait_for_loop_to_park(int status, void*) {
    if (std::this_thread::get_id() == loop_thread.load()) return;  // the loop itself exits
    process_exit_status.store(status);
    process_exiting.store(true);
    const auto deadline = std::chrono::steady_clock::now() + longest_park_wait;
    while (!loop_parked.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Never destroyed: the job ends the process with exit() on another thread
// while this thread may still be inside the loop.
message_queue_state& queue_state() {
    static message_queue_state* const state = std::make_unique<message_queue_state>().release();
    return *state;
}

// Before a wait every source is looked at, since whatever ran since the last
// wait may have read its events off the descriptor (an X client library
// does, waiting for a reply). Right after a wait only the sources whose
// descriptors ended it can have anything new: nothing else ran meanwhile.
void pump_sources(bool after_wait) {
    message_queue_state& s = queue_state();
    // A pump may remove its own source (a lost connection), so walk a copy.
    s.sources_walked = s.sources;
    for (const event_source& source : s.sources_walked) {
        if (!after_wait || source.woke_the_wait) source.pump(source.context);
    }
}

// The first tick of the schedule after `now`: ticks missed meanwhile are
// not made up, and the schedule keeps its phase.
std::chrono::steady_clock::time_point next_tick_after(std::chrono::steady_clock::time_point now) {
    const message_queue_state& s = queue_state();
    return s.timer_start + s.timer_period * ((now - s.timer_start) / s.timer_period + 1);
}

bool timer_running() { return queue_state().on_timer != nullptr; }

// True when a tick has fallen due; however many have, they count as one.
bool take_timer_tick() {
    message_queue_state& s = queue_state();
    if (!timer_running()) return false;
    const auto now = s.now();
    if (now < s.timer_next_due) return false;
    s.timer_next_due = next_tick_after(now);
    return true;
}

// How long the wait may last: until the timer's next tick, or for ever
// (none) without a timer.
std::optional<std::chrono::steady_clock::duration> time_until_next_tick() {
    if (!timer_running()) return std::nullopt;
    const message_queue_state& s = queue_state();
    return std::max(s.timer_next_due - s.now(), std::chrono::steady_clock::duration::zero());
}

// The same as a poll takes it; null for ever.
const timespec* as_poll_timeout(std::optional<std::chrono::steady_clock::duration> left,
                                timespec& storage) {
    if (!left) return nullptr;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*left);
    storage.tv_sec = static_cast<time_t>(seconds.count());
    storage.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(*left - seconds).count());
    return &storage;
}

// The same in the whole milliseconds that a watched wait takes, rounded up
// (a wait that ended before the tick was due would cost a second one); -1
// for ever.
int as_watch_timeout(std::optional<std::chrono::steady_clock::duration> left) {
    if (!left) return -1;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*left).count());
}

// Which sources' descriptors the kernel found ready, or none after a
// timeout or a signal.
void mark_sources_that_woke_the_wait(const epoll_event* ready, int count) {
    for (event_source& source : queue_state().sources) {
        source.woke_the_wait =
            std::any_of(ready, ready + std::max(count, 0),
                        [&](const epoll_event& e) { return e.data.fd == source.fd; });
    }
}

void wait_watching_descriptors() {
    message_queue_state& s = queue_state();
    s.readiness.resize(std::max<std::size_t>(s.sources.size(), 1));
    const int ready = epoll_wait(s.watch, s.readiness.data(), static_cast<int>(s.readiness.size()),
                                 as_watch_timeout(time_until_next_tick()));
    mark_sources_that_woke_the_wait(s.readiness.data(), ready);
}

void wait_naming_descriptors() {
    message_queue_state& s = queue_state();
    std::vector<pollfd>& fds = s.waited_on;
    fds.clear();
    for (const event_source& source : s.sources) fds.push_back({source.fd, POLLIN, 0});
    timespec timeout_storage{};
    const timespec* timeout = as_poll_timeout(time_until_next_tick(), timeout_storage);
    if (fds.empty() && !timeout) {
        pause();  // nothing can ever arrive; only a signal ends the wait
        return;
    }
    const bool ended_by_descriptor = ppoll(fds.data(), fds.size(), timeout, nullptr) > 0;
    for (std::size_t i = 0; i < s.sources.size(); ++i) {
        s.sources[i].woke_the_wait = ended_by_descriptor && fds[i].revents != 0;
    }
}

// Sleeps until a source's descriptor is ready or the next tick is due. A
// signal ends the wait early; the caller looks again either way. An error or
// a hang-up counts as ready: the pump is what notices it.
void wait_for_any_event() {
    if (queue_state().watch >= 0) {
        wait_watching_descriptors();
    } else {
        wait_naming_descriptors();
    }
}

}  // namespace

bool get_message(message& out) {
    for (bool after_wait = false;; after_wait = true) {
        park_if_process_exiting();
        if (queue_state().posted.empty()) pump_sources(after_wait);
        if (!queue_state().posted.empty()) {
            out = queue_state().posted.front();
            queue_state().posted.pop_front();
            return out.kind != message_kind::quit;
        }
        if (take_timer_tick()) {
            out = message{};
            out.kind = message_kind::timer;
            return true;
        }
        wait_for_any_event();
    }
}

std::intptr_t dispatch_message(const message& msg) {
    if (msg.kind == message_kind::timer) {
        if (queue_state().on_timer) queue_state().on_timer();
        return 0;
    }
    return msg.procedure ? msg.procedure(msg.window, msg.event) : 0;
}

void post_message(const message& msg) { queue_state().posted.push_back(msg); }

void post_quit_message() {
    message quit;
    quit.kind = message_kind::quit;
    post_message(quit);
}

bool set_thread_timer(unsigned period_ms, timer_procedure procedure) {
    if (period_ms == 0 || !procedure) return false;
    message_queue_state& s = queue_state();
    s.on_timer = procedure;
    s.timer_start = s.now();
    s.timer_period = std::chrono::milliseconds(period_ms);
    s.timer_next_due = s.timer_start + s.timer_period;
    return true;
}

void set_timer_clock(timer_clock clock) { queue_state().now = clock ? clock : monotonic_now; }

void park_loop_at_process_exit() {
    loop_thread.store(std::this_thread::get_id());
    on_exit(wait_for_loop_to_park, nullptr);
}

void add_event_source(int fd, source_pump pump, void* context) {
    message_queue_state& s = queue_state();
    if (s.watch < 0 && s.sources.empty()) s.watch = epoll_create1(EPOLL_CLOEXEC);
    if (s.watch >= 0) {
        epoll_event watched{};
        watched.events = EPOLLIN;
        watched.data.fd = fd;
        if (epoll_ctl(s.watch, EPOLL_CTL_ADD, fd, &watched) != 0) {
            // Not watchable: every wait names the descriptors from now on.
            close(s.watch);
            s.watch = -1;
        }
    }
    s.sources.push_back(event_source{fd, pump, context});
}

void remove_event_source(int fd) {
    message_queue_state& s = queue_state();
    for (auto it = s.sources.begin(); it != s.sources.end(); ++it) {
        if (it->fd == fd) {
            // Taken off the watch while the descriptor is still open: a lost
            // connection's stays open, and would end every wait.
            if (s.watch >= 0) epoll_ctl(s.watch, EPOLL_CTL_DEL, fd, nullptr);
            s.sources.erase(it);
            break;
        }
    }
    // With nothing left to watch the watch goes too, and the next source asks
    // for a new one: a process that could have none once (no descriptor to
    // spare) is not left naming descriptors at every wait for the rest of its life.
    if (s.sources.empty()) {
        if (s.watch >= 0) close(s.watch);
        s.watch = -1;
    }
}

}  // namespace platform
