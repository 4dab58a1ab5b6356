// The graphics thread's queue: posted messages before the timer, one tick
// however many fell due, quit after what was queued before it, and event
// sources looked at before each wait and after one only when they woke it.
#include "platform/message_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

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

class MessageLoopSource : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(source.fds, O_NONBLOCK | O_CLOEXEC), 0);
        platform::add_event_source(source.fds[0], pump_pipe, &source);
    }
    void TearDown() override {
        platform::remove_event_source(source.fds[0]);
        close(source.fds[0]);
        close(source.fds[1]);
    }
    pipe_source source;
};

TEST_F(MessageLoopSource, IsLookedAtBeforeAWaitAndNotAgainAfterATickEndsIt) {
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

TEST_F(MessageLoopSource, IsLookedAtWhenItsDescriptorEndsTheWait) {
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

TEST_F(MessageLoopSource, WhatItHasReadyComesBeforeATickThatIsDue) {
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
TEST_F(MessageLoopSource, ARemovedSourcesReadyDescriptorNoLongerEndsTheWait) {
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

}  // namespace
