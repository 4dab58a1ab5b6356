// The job with a graphics window up, on the X server that scripts/test.sh starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "tests/job/job_fixture.h"
#include "tests/support/real_part.h"
#include "tests/support/thread_times.h"

namespace {

// Pass 1198 starts with a reading above 120 s. The task is held in it until
// the window is up, so that the lower limit no longer applies when it ends:
// pass 1199 follows, and then the poster phase.
TEST(JobWithGraphics, PassAbove120GoesOnAndThePosterPhaseFollows) {
    std::optional<std::string> display = zf_test::test_display();
    ZF_REQUIRE_REAL_PART(display, "ZF_TEST_DISPLAY names no X server");
    job_slot slot;
    slot.set_checkpoint(" 1198 \n");
    auto result = zf_test::run_client_sim(
        slot.path(), {"--wu-cpu-time", "120.5", "--checkpoint-period", "1"},
        "suspend\nmode window\nwait window 20\nresume\n", 180, zf_test::with_display(*display));
    ASSERT_TRUE(result.ended) << result.output;
    EXPECT_EQ(result.exit_status, 0) << result.output;
    ASSERT_NE(result.output.find("wait <mode_window/>: received"), std::string::npos)
        << result.output;
    std::vector<double> fractions = zf_test::reported_fractions(result.output);
    EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.961508), fractions.end())
        << "no report for pass 1199\n"
        << result.output;
    // The poster phase reports no progress of its own and takes no checkpoint.
    for (double fraction : fractions) EXPECT_TRUE(fraction <= 0.961508 || fraction == 1.0);
    EXPECT_LE(std::atoi(slot.checkpoint().c_str()), 1199) << slot.checkpoint();

    const std::string log = slot.log();
    std::size_t poster_begins =
        log.find("worker: begining of the end - poster display begins...\n");
    std::size_t poster_ends = log.find("worker: end of the end - poster display is done..\n");
    ASSERT_NE(poster_begins, std::string::npos) << log;
    ASSERT_NE(poster_ends, std::string::npos) << log;
    EXPECT_LT(poster_begins, poster_ends);
    EXPECT_NE(log.find("worker: graphics WERE initialized.\n"), std::string::npos) << log;
    std::smatch wall;
    ASSERT_TRUE(std::regex_search(log, wall, std::regex(R"(Wall clock time: ([0-9.]+) seconds)")));
    EXPECT_GE(std::stod(wall[1]), 47.0);
}

// The poster phase burns for 47 s after the last pass. The client's suspend
// and quit must reach the worker there as in the passes: else the task keeps
// a core busy while the client shows it suspended, and a quitting client
// waits for the phase to end.
TEST(JobWithGraphics, ThePosterPhaseTakesASuspendAndAQuit) {
    std::optional<std::string> display = zf_test::test_display();
    ZF_REQUIRE_REAL_PART(display, "ZF_TEST_DISPLAY names no X server");
    job_slot slot;
    slot.set_checkpoint(" 1199 \n");
    // Held in the last pass until the window is up, so that the poster phase follows.
    zf_test::running_process client({zf_test::client_sim_path(), "--slot", slot.path(), "--program",
                                     zf_test::program_path(), "--wu-cpu-time", "30"},
                                    slot.path(), zf_test::with_display(*display));
    client.write_input("suspend\nmode window\nwait window 20\nresume\n");
    ASSERT_TRUE(client.wait_for_output("wait <mode_window/>: received", 30)) << client.output();
    const std::string begins = "worker: begining of the end - poster display begins...\n";
    for (int i = 0; i < 300 && slot.log().find(begins) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(slot.log().find(begins), std::string::npos) << slot.log();
    const pid_t task = zf_test::task_pid_in(client.output());
    ASSERT_GT(task, 0) << client.output();
    const std::string worker = zf_test::lowest_priority_thread(task);
    ASSERT_FALSE(worker.empty());

    client.write_input("suspend\n");
    EXPECT_TRUE(zf_test::wait_until_thread_holds_still(task, worker, 1.0, 20))
        << "the worker burned on through a suspend in the poster phase";
    client.write_input("resume\n");
    EXPECT_TRUE(zf_test::wait_until_thread_runs(task, worker, 10, 30))
        << "the worker did not resume in the poster phase";
    client.write_input("quit\n");
    client.close_input();
    // The phase has over 40 s left: only a quit taken in it ends the task sooner.
    EXPECT_TRUE(client.wait(15)) << "the poster phase did not take a quit\n" << client.output();
    EXPECT_EQ(client.exit_status(), 0) << client.output();
    EXPECT_EQ(slot.log().find("poster display is done"), std::string::npos) << slot.log();
}

// The library ends the process on "<quit/>" while the graphics thread may be
// drawing; that must neither change the exit status nor log an error. The
// race is narrow, so a few rounds are run.
TEST(JobWithGraphics, QuitWithAWindowUpEndsWithStatusZero) {
    std::optional<std::string> display = zf_test::test_display();
    ZF_REQUIRE_REAL_PART(display, "ZF_TEST_DISPLAY names no X server");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        job_slot slot;
        auto result = zf_test::run_client_sim(slot.path(), {"--wu-cpu-time", "30"},
                                              "mode window\nwait window 20\nsleep 1\nquit\n", 60,
                                              zf_test::with_display(*display));
        ASSERT_TRUE(result.ended) << result.output;
        EXPECT_NE(result.output.find("wait <mode_window/>: received"), std::string::npos)
            << result.output;
        EXPECT_EQ(result.exit_status, 0) << result.output << slot.log();
        EXPECT_EQ(slot.log().find("freeglut"), std::string::npos) << slot.log();
    }
}

}  // namespace
