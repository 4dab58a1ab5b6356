// The companion beside the real task under client_sim, as the BOINC Manager
// starts it: in the slot, with no arguments, on an X server of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "task_state/task_state.h"
#include "tests/companion/companion_harness.h"
#include "tests/support/case_names.h"
#include "tests/support/private_x_server.h"
#include "tests/support/real_part.h"

// Xlib last: its macros (None, Bool, Always) break the headers above, and
// this comment keeps clang-format, which sorts only within a group, from
// moving it up.
#include <X11/Xlib.h>

namespace {

using namespace zf_companion_test;

const std::string app_name = "Zorvath Task Under Test";
const std::string wu_name = "zorvath_fold_companion_wu_7";
// The companion's title: the application's name, then the task's.
const std::string companion_title = app_name + " \u2014 " + wu_name;

// The task is started a few passes before its end and its graphics are shown
// and hidden once, so that its poster phase comes and no window of its own
// remains beside the companion's.
TEST(CompanionBesideTheTask, FollowsTheTaskThroughItsPosterPhaseAndEndsWithIt) {
    zf_test::private_x_server server(screen_size);
    ZF_REQUIRE_REAL_PART(!server.name().empty(), "no private Xvfb: " + server.failure());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    std::unique_ptr<Display, int (*)(Display*)> closer(display, XCloseDisplay);

    zf_test::temp_dir dir;
    const std::string slot = dir.file("slot");
    mkdir(slot.c_str(), 0755);
    mkdir(dir.file("project").c_str(), 0755);
    std::filesystem::copy_file(SHIPPED_POSTER_PATH, dir.file("project/QuenlartPoster3.jpg"));
    zf_test::write_file(slot + "/QuenlartPoster3.jpg",
                        "<soft_link>../project/QuenlartPoster3.jpg</soft_link>\n");
    zf_test::write_file(slot + "/ckpt_state", " 1193 \n");
    zf_test::running_process client(
        {zf_test::client_sim_path(), "--slot", slot, "--program", zf_test::program_path(),
         "--app-name", app_name, "--wu-name", wu_name, "--user-name", "Ada Lovelace"},
        dir.path(), zf_test::with_display(server.name()));
    client.write_input("mode window\nwait window 20\nmode hide_graphics\nwait hide_graphics 20\n");
    client.close_input();
    ASSERT_TRUE(client.wait_for_output("wait <mode_hide_graphics/>: received", 30))
        << client.output();
    for (int waited = 0; !zf_test::file_exists(slot + "/" + task_state_file_name); ++waited) {
        ASSERT_LT(waited, 100) << "the task published no state\n" << client.output();
        pause_for(0.1);
    }

    running_companion companion(slot, server.name());
    const auto window = wait_for_window(display, companion_title, 10);
    ASSERT_TRUE(window) << "no window titled \"" << companion_title << "\"\n" << companion.log();
    const auto first = wait_for_picture(
        display, *window,
        [](const picture& p) { return shows_scene(p) && status_band_has_text(p); }, 10);
    ASSERT_TRUE(first && shows_scene(*first) && status_band_has_text(*first)) << companion.log();
    const auto later = wait_for_picture(
        display, *window,
        [&](const picture& p) { return status_text_pixels(p) != status_text_pixels(*first); }, 10);
    ASSERT_TRUE(later && status_text_pixels(*later) != status_text_pixels(*first))
        << "the status line never changed\n"
        << companion.log();

    for (int waited = 0; zf_test::read_file(slot + "/stderr.txt").find("poster display begins") ==
                         std::string::npos;
         ++waited) {
        ASSERT_LT(waited, 900) << "no poster phase\n" << zf_test::read_file(slot + "/stderr.txt");
        pause_for(0.1);
    }
    const auto poster = wait_for_picture(display, *window, shows_shipped_poster, 5);
    ASSERT_TRUE(poster && shows_shipped_poster(*poster)) << describe(poster) << companion.log();
    EXPECT_NE(companion.log().find("GFX: loaded poster from ../project/QuenlartPoster3.jpg \n"),
              std::string::npos)
        << companion.log();

    ASSERT_TRUE(client.wait(90)) << client.output();
    EXPECT_EQ(client.exit_status(), 0) << client.output();
    EXPECT_EQ(companion.status_after(5), 0) << "the companion outlived its task\n"
                                            << companion.log();
    EXPECT_NE(companion.log().find("graphics companion: the task has finished\n"),
              std::string::npos)
        << companion.log();
}

// Where the companion can see the task's process: as any process in /proc,
// or not at all, /proc mounted with hidepid=2 and the companion under another
// account than the task (which pidfd_open does not care about: only /proc
// can tell that the number is still the writer's).
enum class process_view { visible, hidden_by_hidepid };

struct killed_task_case {
    std::string name;
    process_view view;
    std::string reason;
};

void PrintTo(const killed_task_case& c, std::ostream* out) { *out << c.name; }

class CompanionOfAKilledTask : public testing::TestWithParam<killed_task_case> {};

// The companion as the desk's user starts it: in the slot, no arguments; for
// the hidden view in a mount namespace of its own with such a /proc, as nobody.
std::vector<std::string> companion_command(process_view view) {
    if (view == process_view::visible) return {companion_path()};
    return {"/usr/bin/unshare",
            "--mount",
            "--propagation",
            "private",
            "--",
            "/bin/sh",
            "-c",
            "mount -t proc -o hidepid=2 proc /proc && "
            "exec setpriv --reuid=65534 --regid=65534 --clear-groups -- \"$@\"",
            "sh",
            companion_path()};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A task killed outright publishes nothing more: the companion learns of it
// from the process's end where it can watch that, else from the state that
// stops being renewed (5 s).
TEST_P(CompanionOfAKilledTask, EndsWithItsProcessWhereItCanWatchIt) {
    const killed_task_case& c = GetParam();
    if (c.view == process_view::hidden_by_hidepid) {
        ZF_REQUIRE_REAL_PART(geteuid() == 0, "only root can mount a /proc with hidepid");
    }
    zf_test::private_x_server server(screen_size);
    ZF_REQUIRE_REAL_PART(!server.name().empty(), "no private Xvfb: " + server.failure());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    std::unique_ptr<Display, int (*)(Display*)> closer(display, XCloseDisplay);

    zf_test::temp_dir dir;
    // Open to the companion's account, as a client's slots are to the desk's.
    chmod(dir.path().c_str(), 0755);
    const std::string slot = dir.file("slot");
    mkdir(slot.c_str(), 0755);
    zf_test::running_process client(
        {zf_test::client_sim_path(), "--slot", slot, "--program", zf_test::program_path(),
         "--app-name", app_name, "--wu-name", wu_name},
        dir.path(), zf_test::with_display(server.name()));
    for (int waited = 0; !zf_test::file_exists(slot + "/" + task_state_file_name); ++waited) {
        ASSERT_LT(waited, 100) << "the task published no state\n" << client.output();
        pause_for(0.1);
    }
    const pid_t task = zf_test::task_pid_in(client.output());
    ASSERT_GT(task, 0) << client.output();

    zf_test::running_process companion(companion_command(c.view), slot,
                                       zf_test::with_display(server.name()));
    ASSERT_TRUE(wait_for_window(display, companion_title, 10)) << companion.output();
    ASSERT_TRUE(companion.wait_for_output("showing the task of process", 10)) << companion.output();

    kill(task, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    if (c.view == process_view::visible) {
        // The state's own rule would take 5 s; the watch takes a moment.
        ASSERT_TRUE(companion.wait(3)) << "the companion outlived its killed task by 3 s\n"
                                       << companion.output();
        std::printf("the companion ended %.3f s after its task's process was killed\n",
                    seconds_since(killed));
    } else {
        EXPECT_FALSE(companion.wait(1.5))
            << "the companion ended at once, watching a process that /proc hid from it\n"
            << companion.output();
        ASSERT_TRUE(companion.wait(15)) << "the state's rule did not end the companion\n"
                                        << companion.output();
    }
    EXPECT_EQ(companion.exit_status(), 0) << companion.output();
    EXPECT_NE(companion.output().find("graphics companion: " + c.reason + "\n"), std::string::npos)
        << companion.output();
}

INSTANTIATE_TEST_SUITE_P(Views, CompanionOfAKilledTask,
                         testing::Values(killed_task_case{"visible", process_view::visible,
                                                          "the task's process has ended"},
                                         killed_task_case{"hidden by hidepid",
                                                          process_view::hidden_by_hidepid,
                                                          "the task is gone"}),
                         zf_test::by_case_name());

}  // namespace
