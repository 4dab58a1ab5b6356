// The graphics thread's queue: posted messages before the timer, one tick
// however many fell due, quit after what was queued before it, and event
// sources looked at before each wait and after one only when they woke it.
// The timer as a user feels it: ticks that keep the schedule's phase over a
// run and make none up, a wait that costs no processor, a tick that falls
// due at the very moment of the wait still coming; each with the kernel's
// watch over the sources and with the poll that names them at every wait,
// which a process that can have no watch falls back on.
#include "platform/message_loop.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each event is told apart by its `registered` number.
std::vector<unsigned> delivered;

std::intptr_t record_message(platform::window_handle, const platform::window_event& event) {
    delivered.push_back(event.registered);
    return 0;
}

int ticks = 0;
void count_tick() { ++ticks; }

platform::message window_message(unsigned id) {
    platform::message msg;
    msg.event.type = platform::window_event_type::registered;
    msg.event.registered = id;
    msg.procedure = record_message;
    return msg;
}

// Runs the queue until it delivers quit, dispatching everything else.
void run_until_quit() {
    platform::message msg;
    while (platform::get_message(msg)) platform::dispatch_message(msg);
}

TEST(MessageLoop, DeliversPostedMessagesInOrderBeforeATickThatIsDue) {
    delivered.clear();
    ticks = 0;
    ASSERT_TRUE(platform::set_thread_timer(10, count_tick));
    usleep(50 * 1000);  // several periods fall due while nobody takes them
    platform::post_message(window_message(0x0100));
    platform::post_message(window_message(0x0101));

    platform::message msg;
    ASSERT_TRUE(platform::get_message(msg));
    EXPECT_EQ(msg.event.registered, 0x0100u);
    platform::dispatch_message(msg);
    ASSERT_TRUE(platform::get_message(msg));
    EXPECT_EQ(msg.event.registered, 0x0101u);
    platform::dispatch_message(msg);

    ASSERT_TRUE(platform::get_message(msg));
    EXPECT_EQ(msg.kind, platform::message_kind::timer);
    platform::dispatch_message(msg);
    EXPECT_EQ(ticks, 1) << "ticks that fell due meanwhile are not made up";
    EXPECT_EQ(delivered, (std::vector<unsigned>{0x0100, 0x0101}));
}

TEST(MessageLoop, QuitComesAfterWhatWasQueuedBeforeIt) {
    delivered.clear();
    platform::post_message(window_message(0x0005));
    platform::post_quit_message();
    platform::post_message(window_message(0x000F));
    run_until_quit();
    EXPECT_EQ(delivered, (std::vector<unsigned>{0x0005}));
    platform::message msg;
    ASSERT_TRUE(platform::get_message(msg));
    EXPECT_EQ(msg.event.registered, 0x000Fu) << "messages after the quit stay queued";
}

TEST(MessageLoop, TimerTicksKeepComingWhileTheQueueIsIdle) {
    ticks = 0;
    ASSERT_TRUE(platform::set_thread_timer(5, count_tick));
    platform::message msg;
    for (int n = 0; n < 5; ++n) {
        ASSERT_TRUE(platform::get_message(msg));
        ASSERT_EQ(msg.kind, platform::message_kind::timer);
        platform::dispatch_message(msg);
    }
    EXPECT_EQ(ticks, 5);
}

// A pipe as an event source: each byte read becomes a message.
struct pipe_source {
    int fds[2] = {-1, -1};
    int looks = 0;
};

void pump_pipe(void* context) {
    auto* source = static_cast<pipe_source*>(context);
    ++source->looks;
    unsigned char byte = 0;
    while (read(source->fds[0], &byte, 1) == 1) platform::post_message(window_message(byte));
}

// How the loop waits on its sources' descriptors.
enum class wait_kind {
    kernel_watch,    // an epoll watch kept from the first source to the last
    named_each_time  // no watch to be had: a poll names the descriptors at every wait
};

std::string wait_name(const ::testing::TestParamInfo<wait_kind>& info) {
    return info.param == wait_kind::kernel_watch ? "Watched" : "Polled";
}

void PrintTo(wait_kind kind, std::ostream* out) {
    *out << (kind == wait_kind::kernel_watch ? "the kernel's watch" : "a poll at every wait");
}

// How many epoll watches the process holds.
int epoll_descriptors() {
    int found = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    while (const dirent* entry = readdir(fds)) {
        char target[64] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 &&
            std::string(target, static_cast<std::size_t>(length)) == "anon_inode:[eventpoll]") {
            ++found;
        }
    }
    closedir(fds);
    return found;
}

// Adds the source at a moment when the process has no descriptor to spare,
// as one at its limit would: the kernel can then give no watch.
void add_source_with_no_descriptor_to_spare(pipe_source& source) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const int lowest_free = fcntl(source.fds[0], F_DUPFD, 0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit full = before;
    full.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &full), 0);
    platform::add_event_source(source.fds[0], pump_pipe, &source);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
}

class MessageLoopSource : public ::testing::TestWithParam<wait_kind> {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(source.fds, O_NONBLOCK | O_CLOEXEC), 0);
        if (GetParam() == wait_kind::kernel_watch) {
            platform::add_event_source(source.fds[0], pump_pipe, &source);
            ASSERT_EQ(epoll_descriptors(), 1) << "the loop took no watch";
        } else {
            add_source_with_no_descriptor_to_spare(source);
            ASSERT_EQ(epoll_descriptors(), 0) << "the loop has a watch after all";
        }
    }
    void TearDown() override {
        platform::set_timer_clock(nullptr);
        platform::remove_event_source(source.fds[0]);
        close(source.fds[0]);
        close(source.fds[1]);
    }
    pipe_source source;
};

TEST_P(MessageLoopSource, IsLookedAtBeforeAWaitAndNotAgainAfterATickEndsIt) {
    ASSERT_TRUE(platform::set_thread_timer(5, count_tick));
    platform::message msg;
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(platform::get_message(msg));
        ASSERT_EQ(msg.kind, platform::message_kind::timer);
    }
    // Once before each wait; a look after a wait that only the timer ended
    // would cost a look (for X, a read) a tick for nothing.
    EXPECT_EQ(source.looks, 3);
}

TEST_P(MessageLoopSource, IsLookedAtWhenItsDescriptorEndsTheWait) {
    delivered.clear();
    ASSERT_TRUE(platform::set_thread_timer(10 * 1000, count_tick));
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const unsigned char byte = 0x42;
        ASSERT_EQ(write(source.fds[1], &byte, 1), 1);
    });
    platform::message msg;
    const bool got = platform::get_message(msg);
    writer.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(msg.event.registered, 0x42u) << "the event, not a tick 10 s later";
    EXPECT_EQ(source.looks, 2) << "before the wait, and after it";
}

TEST_P(MessageLoopSource, WhatItHasReadyComesBeforeATickThatIsDue) {
    delivered.clear();
    ASSERT_TRUE(platform::set_thread_timer(5, count_tick));
    usleep(20 * 1000);
    const unsigned char byte = 0x07;
    ASSERT_EQ(write(source.fds[1], &byte, 1), 1);
    platform::message msg;
    ASSERT_TRUE(platform::get_message(msg));
    EXPECT_EQ(msg.event.registered, 0x07u);
    ASSERT_TRUE(platform::get_message(msg));
    EXPECT_EQ(msg.kind, platform::message_kind::timer);
}

// A lost X connection's descriptor stays open, readable for ever; once its
// source is removed it must not end the waits, or the loop would spin
// until the next tick instead of sleeping.
TEST_P(MessageLoopSource, ARemovedSourcesReadyDescriptorNoLongerEndsTheWait) {
    const unsigned char byte = 0x01;
    ASSERT_EQ(write(source.fds[1], &byte, 1), 1);
    platform::remove_event_source(source.fds[0]);
    ASSERT_TRUE(platform::set_thread_timer(200, count_tick));
    const std::clock_t processor_before = std::clock();
    platform::message msg;
    ASSERT_TRUE(platform::get_message(msg));
    const double processor_ms = 1000.0 * (std::clock() - processor_before) / CLOCKS_PER_SEC;
    EXPECT_EQ(msg.kind, platform::message_kind::timer);
    EXPECT_EQ(source.looks, 0);
    EXPECT_LT(processor_ms, 100.0) << "the wait for the tick 200 ms away spun";
}

// When each tick of a run was delivered, by the monotonic clock.
std::vector<clock_type::time_point> tick_times;
void record_tick_time() { tick_times.push_back(clock_type::now()); }

// A frame that takes several periods: the ticks that fall due meanwhile
// must not all come at once after it.
constexpr int stalled_tick = 40;
constexpr auto stall = std::chrono::milliseconds(70);
void record_tick_time_stalling_once() {
    record_tick_time();
    if (tick_times.size() == stalled_tick) std::this_thread::sleep_for(stall);
}

// Runs the timer for a number of ticks; the clock's reading just before it was set.
clock_type::time_point run_ticks(unsigned period_ms, int count, platform::timer_procedure tick) {
    tick_times.clear();
    const clock_type::time_point start = clock_type::now();
    EXPECT_TRUE(platform::set_thread_timer(period_ms, tick));
    platform::message msg;
    while (tick_times.size() < static_cast<std::size_t>(count) && platform::get_message(msg)) {
        platform::dispatch_message(msg);
    }
    return start;
}

// Ticks come on the schedule set when the timer was: each at a whole number
// of periods from its start, a little after (however late the one before it
// was), so the frame rate holds over hours. Ticks scheduled from the moment
// the last one was taken fall behind by the wait's lateness at every tick
// (half a millisecond from its rounding alone), which over the run spreads
// them over the whole period: about half come half a period or more behind
// their slot, against next to none on the schedule even on a loaded host.
// After a frame that took several periods one tick comes, not one for each
// period missed.
TEST_P(MessageLoopSource, TicksKeepTheSchedulesPhaseAndMakeNoneUp) {
    constexpr unsigned period_ms = 10;
    constexpr int count = 300;
    const clock_type::time_point start =
        run_ticks(period_ms, count, record_tick_time_stalling_once);
    const auto period = milliseconds(period_ms);

    const auto late_by_half_a_period = std::count_if(
        tick_times.begin(), tick_times.end(),
        [&](const clock_type::time_point& t) { return (t - start) % period >= period / 2; });
    EXPECT_LE(late_by_half_a_period, count / 4)
        << "ticks come half a period or more behind their slot on the schedule: it drifts";

    const clock_type::time_point stall_end = tick_times[stalled_tick - 1] + stall;
    const auto within_a_period_after_the_stall = std::count_if(
        tick_times.begin(), tick_times.end(),
        [&](const clock_type::time_point& t) { return t >= stall_end && t < stall_end + period; });
    EXPECT_LE(within_a_period_after_the_stall, 2)
        << "the ticks missed during a long frame were made up";
}

// The loop sleeps until the next tick is due: waiting costs a small share of
// a processor, far below what a loop that wakes before the tick and spins
// the rest of the way takes (half the time at a 2 ms tick).
TEST_P(MessageLoopSource, WaitingForTheNextTickTakesLittleProcessor) {
    const std::clock_t processor_before = std::clock();
    const clock_type::time_point start = run_ticks(2, 500, record_tick_time);
    const double processor_s =
        static_cast<double>(std::clock() - processor_before) / CLOCKS_PER_SEC;
    const double elapsed_s = std::chrono::duration<double>(clock_type::now() - start).count();
    EXPECT_LT(processor_s, 0.15 * elapsed_s)
        << "the loop used " << processor_s << " s of processor in " << elapsed_s
        << " s of waiting for its ticks";
}

// The timer's clock for a test: the monotonic clock, or the readings the test
// scripts, one a read; after them time goes on from the last one.
std::deque<clock_type::time_point> scripted_readings;
clock_type::duration scripted_offset{};
clock_type::time_point last_reading;

clock_type::time_point scripted_now() {
    const clock_type::time_point real = clock_type::now();
    if (!scripted_readings.empty()) {
        scripted_offset = scripted_readings.front() - real;
        scripted_readings.pop_front();
    }
    return last_reading = real + scripted_offset;
}

// The thread loses the processor between its look at the clock, which finds
// the tick not yet due, and its wait, by when the tick is 5 ms overdue (on a
// loaded host, a moment's chance). The wait must end at once, not wait for
// ever for a tick that has passed: that would freeze the graphics until the
// next X event.
TEST_P(MessageLoopSource, ATickDueAtTheVeryMomentOfTheWaitStillComes) {
    platform::set_timer_clock(scripted_now);
    scripted_offset = {};
    ASSERT_TRUE(platform::set_thread_timer(1000, count_tick));
    const clock_type::time_point due = last_reading + milliseconds(1000);
    scripted_readings = {due - std::chrono::microseconds(100), due + milliseconds(5)};

    // Ends a wait that would otherwise last for ever.
    std::promise<void> taken;
    std::thread watchdog([this, done = taken.get_future()] {
        if (done.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return;
        const unsigned char byte = 0x99;
        EXPECT_EQ(write(source.fds[1], &byte, 1), 1);
    });
    const clock_type::time_point before = clock_type::now();
    platform::message msg;
    const bool got = platform::get_message(msg);
    const double waited_s = std::chrono::duration<double>(clock_type::now() - before).count();
    taken.set_value();
    watchdog.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(msg.kind, platform::message_kind::timer)
        << "the overdue tick never came: the loop waited until its source woke it " << waited_s
        << " s later";
    EXPECT_LT(waited_s, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Waits, MessageLoopSource,
                         ::testing::Values(wait_kind::kernel_watch, wait_kind::named_each_time),
                         wait_name);

}  // namespace
