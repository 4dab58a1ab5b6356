// Suspend and resume at random intervals while a window is up: the job
// holds still while suspended and the window draws on, nothing deadlocks,
// and the task completes with the whole of its output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "tests/faults/fault_support.h"
#include "tests/support/real_part.h"
#include "tests/support/thread_times.h"

namespace {

constexpr const char* title = "zf_suspend_storm";

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// What the job has done so far, as the processor, the client and the slot see it.
struct job_reading {
    long worker_ticks = -1;
    double fraction_done = -1;  // the last the client was told
    std::size_t output_bytes = 0;
};

job_reading read_job(pid_t task, const std::string& worker, const zf_test::running_process& client,
                     const std::string& slot) {
    job_reading reading;
    const auto ticks = zf_test::thread_cpu_ticks(task);
    if (const auto found = ticks.find(worker); found != ticks.end())
        reading.worker_ticks = found->second;
    const std::vector<double> fractions = zf_test::reported_fractions(client.output());
    if (!fractions.empty()) reading.fraction_done = fractions.back();
    reading.output_bytes = zf_test::read_file(slot + "/out.txt").size();
    return reading;
}

// What a worker caught as it was suspended may still show: one pass's
// fraction reported late, a tick or two of processor time. A pass's output
// is written and flushed before its burn, where the suspension finds it.
constexpr long worker_ticks_allowed = 2;
constexpr double fraction_allowed = 1.0 / 1247 + 1e-6;

TEST(SuspendResumeStorm, WindowDrawsWhileSuspendedAndTheTaskCompletes) {
    const int pairs = zf_fault::rounds("SUSPEND_PAIRS", 20, 200);
    zf_fault::private_x_server server(zf_fault::fault_screen_size);
    ZF_REQUIRE_REAL_PART(!server.name().empty(), "no private Xvfb: " + server.failure());
    zf_fault::x_connection observer(server.name());
    ASSERT_NE(observer.get(), nullptr);
    zf_test::temp_dir dir;
    const std::string slot = dir.file("slot");
    mkdir(slot.c_str(), 0755);
    // The job works on through the storm: a frame of the animated scene
    // differs from the one before, while the poster stands still.
    const std::string first_pass = std::to_string(1200 - pairs);
    zf_test::write_file(slot + "/ckpt_state", " " + first_pass + " \n");
    zf_test::running_process client({zf_test::client_sim_path(), "--slot", slot, "--program",
                                     zf_test::program_path(), "--window", "--app-name", title},
                                    dir.path(), zf_test::with_display(server.name()));
    ASSERT_TRUE(client.wait_for_output("reply <mode_window/>", 20)) << client.output();

    const pid_t task = zf_test::task_pid_in(client.output());
    ASSERT_GT(task, 0) << client.output();
    const std::string worker = zf_test::lowest_priority_thread(task);
    ASSERT_FALSE(worker.empty());

    std::mt19937 random(zf_fault::storm_seed());
    std::uniform_real_distribution<double> interval(0.02, 0.4);
    int looks = 0;
    int drew_while_suspended = 0;
    for (int pair = 0; pair < pairs && !client.wait(0); ++pair) {
        client.write_input("suspend\n");
        // Every tenth suspension lasts long enough for the library to act on
        // it: the job must then hold still for a second while the window is
        // looked at twice. The poster stands still, so its phase has no look.
        const bool poster_shown =
            zf_test::read_file(slot + "/stderr.txt").find("poster display begins") !=
            std::string::npos;
        if (pair % 10 == 0 && !poster_shown) {
            SCOPED_TRACE("suspension " + std::to_string(pair));
            ++looks;
            zf_fault::pause_for(1.3);
            ASSERT_TRUE(zf_test::wait_until_thread_holds_still(task, worker, 0.3, 10))
                << "the worker never stopped";
            const job_reading held = read_job(task, worker, client, slot);
            const auto windows = zf_test::windows_titled(observer.get(), title);
            ASSERT_EQ(windows.size(), 1u);
            const auto before = zf_fault::window_pixels(observer.get(), windows[0]);
            zf_fault::pause_for(0.4);
            const auto after = zf_fault::window_pixels(observer.get(), windows[0]);
            ASSERT_FALSE(before.empty()) << "the window cannot be read";
            if (before != after) ++drew_while_suspended;
            zf_fault::pause_for(0.6);
            const job_reading later = read_job(task, worker, client, slot);
            EXPECT_LE(later.worker_ticks - held.worker_ticks, worker_ticks_allowed)
                << "the worker ran while suspended";
            EXPECT_LE(later.fraction_done - held.fraction_done, fraction_allowed)
                << "the fraction done grew while suspended";
            EXPECT_EQ(later.output_bytes, held.output_bytes)
                << "the output file grew while suspended";
        } else {
            zf_fault::pause_for(interval(random));
        }
        client.write_input("resume\n");
        zf_fault::pause_for(interval(random));
    }
    client.close_input();
    ASSERT_TRUE(client.wait(180)) << "the task did not end: a deadlock?\n" << client.output();
    EXPECT_EQ(client.exit_status(), 0) << client.output();
    zf_fault::report_figure("suspend/resume pairs", std::to_string(pairs) +
                                                        ", window drew while suspended in " +
                                                        std::to_string(drew_while_suspended) +
                                                        " of " + std::to_string(looks) + " looks");
    ASSERT_GT(looks, 0) << "no suspension was looked at";
    EXPECT_EQ(drew_while_suspended, looks);

    const std::string out = zf_test::read_file(slot + "/out.txt");
    EXPECT_EQ(out.rfind("Hello, BOINC World!\n===================\n\n", 0), 0u) << out;
    EXPECT_EQ(occurrences(out, "Hello, BOINC World!"), 1u) << out;
    EXPECT_NE(out.find("\n CPU is "), std::string::npos) << out;
    const std::string ending = "\nBlow me down!\n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), ending.size())), ending) << out;
    const std::string log = zf_test::read_file(slot + "/stderr.txt");
    EXPECT_NE(log.find("worker: restarting at " + first_pass + " \n"), std::string::npos) << log;
    EXPECT_NE(log.find("worker: end of the end - poster display is done..\n"), std::string::npos);
    EXPECT_NE(log.find("worker: all done\n"), std::string::npos) << log;
}

}  // namespace
