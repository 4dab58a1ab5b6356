// The real companion started as a screensaver's hack starts it: with a window
// of the screensaver's in XSCREENSAVER_WINDOW, made here as XScreenSaver makes
// its own (a top-level window that names the hack's process in _NET_WM_PID),
// with boincscr's 640 x 480 window already inside it. What it draws there,
// how it ends, and what it makes of a variable that lies.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/companion/companion_harness.h"
#include "tests/support/case_names.h"
#include "tests/support/desk_publications.h"
#include "tests/support/private_x_server.h"
#include "tests/support/real_part.h"
#include "tests/support/test_fonts.h"

// Xlib last: its macros (None, Bool, Always) break the headers above, and
// this comment keeps clang-format, which sorts only within a group, from
// moving it up.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace zf_companion_test;

testing::Environment* const fonts_in_force =
    testing::AddGlobalTestEnvironment(new zf_test::test_fonts_environment);

const std::string app_name = "Zorvath Saver Test";
const std::string window_gone_line = "the screensaver's window is gone";
const std::string launcher_gone_line = "the screensaver that started it has ended";
const std::string own_window_line = "opening a window of its own";

std::string hex_id(Window window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lX", window);
    return text;
}

void name_process(Display* display, Window window, long pid) {
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    XChangeProperty(display, window, net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(display, False);
}

// The children of a window, bottom of the stack first; empty once it is gone.
std::vector<Window> children_of(Display* display, Window parent) {
    std::vector<Window> found;
    zf_test::query_foreign_windows(display, [&] {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count)) return false;
        found.assign(children, children + count);
        if (children) XFree(children);
        return true;
    });
    return found;
}

class CompanionInSaverWindow : public testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<zf_test::private_x_server>(screen_size);
        ZF_REQUIRE_REAL_PART(!server->name().empty(), "no private Xvfb: " + server->failure());
        display = XOpenDisplay(server->name().c_str());
        ASSERT_NE(display, nullptr);
        slot.publish(live_task_state(app_name, "Ada"));
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // As XScreenSaver's window for one monitor, with boincscr's window in its corner.
    Window make_saver_window(long hack_pid, int width = 1024, int height = 768) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        const Window saver =
            XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        boincscr_window = XCreateSimpleWindow(display, saver, 0, 0, 640, 480, 0, 0, 0);
        XMapWindow(display, boincscr_window);
        XMapRaised(display, saver);
        if (hack_pid != 0) name_process(display, saver, hack_pid);
        XSync(display, False);
        return saver;
    }

    std::unique_ptr<running_companion> start_with(const std::string& saver_window,
                                                  zf_test::environment_changes environment = {}) {
        environment["XSCREENSAVER_WINDOW"] = saver_window;
        return std::make_unique<running_companion>(slot.path(), server->name(),
                                                   std::vector<std::string>{}, environment);
    }

    // The companion's window among the saver window's children.
    std::optional<zf_test::titled_window> window_inside(Window saver, double seconds) {
        for (double waited = 0; waited <= seconds; waited += 0.1) {
            for (const Window child : children_of(display, saver)) {
                XWindowAttributes attributes{};
                const bool seen = zf_test::query_foreign_windows(
                    display, [&] { return XGetWindowAttributes(display, child, &attributes); });
                if (seen && attributes.map_state == IsViewable &&
                    zf_test::title_of(display, child) == app_name) {
                    return zf_test::titled_window{
                        child, 0, attributes.x, attributes.y, attributes.width, attributes.height};
                }
            }
            pause_for(0.1);
        }
        return std::nullopt;
    }

    bool no_window_inside(Window saver, double seconds) {
        for (double waited = 0; waited <= seconds; waited += 0.05) {
            if (!window_inside(saver, 0)) return true;
            pause_for(0.05);
        }
        return false;
    }

    bool on_top_of(Window saver, Window window, double seconds) {
        for (double waited = 0; waited <= seconds; waited += 0.1) {
            const auto children = children_of(display, saver);
            if (!children.empty() && children.back() == window) return true;
            pause_for(0.1);
        }
        return false;
    }

    std::unique_ptr<zf_test::private_x_server> server;
    Display* display = nullptr;
    test_slot slot;
    Window boincscr_window = 0;
};

TEST_F(CompanionInSaverWindow, FillsItAboveBoincscrsWindowAndFollowsItsSize) {
    const Window saver = make_saver_window(getpid());
    auto companion = start_with(hex_id(saver));
    auto window = window_inside(saver, 10);
    ASSERT_TRUE(window) << companion->log();
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    EXPECT_EQ(window->width, 1024);
    EXPECT_EQ(window->height, 768);
    EXPECT_TRUE(on_top_of(saver, window->xid, 0)) << "under boincscr's window";
    EXPECT_TRUE(zf_test::windows_titled(display, app_name).empty())
        << "a window of its own besides the one in the screensaver's";
    const auto whole = [](const picture& p) {
        return shows_scene(p) && status_band_has_text(p) && status_band_is_whole(p);
    };
    const auto shown = wait_for_picture(display, *window, whole, 10);
    EXPECT_TRUE(shown && whole(*shown)) << describe(shown) << companion->log();

    // Its monitor's mode changed: the screensaver's window with it.
    XResizeWindow(display, saver, 800, 600);
    XSync(display, False);
    window = window_inside(saver, 0);
    for (double waited = 0; window && window->width != 800 && waited < 3; waited += 0.1) {
        pause_for(0.1);
        window = window_inside(saver, 0);
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 800) << companion->log();
    EXPECT_EQ(window->height, 600) << companion->log();
    const auto resized = wait_for_picture(display, *window, whole, 5);
    EXPECT_TRUE(resized && whole(*resized)) << describe(resized) << companion->log();

    // boincscr raising its own window over it.
    XRaiseWindow(display, boincscr_window);
    XSync(display, False);
    EXPECT_TRUE(on_top_of(saver, window->xid, 2)) << "left under boincscr's window";
    EXPECT_EQ(companion->status_after(0), -1) << companion->log();
}

// A HiDPI desk's scale (here the program's own variable, for a desk that
// publishes none) holds inside the screensaver's window too.
TEST_F(CompanionInSaverWindow, DrawsItsStatusBandAtTheDesksScale) {
    const Window saver = make_saver_window(getpid());
    auto companion = start_with(hex_id(saver), {{"ZORVATH_FOLD_SCALE", "2"}});
    const auto window = window_inside(saver, 10);
    ASSERT_TRUE(window) << companion->log();
    const auto grey_rows_at_the_bottom = [](const picture& p) {
        int rows = 0;
        for (int y = p.height - 1; y >= 0; --y, ++rows) {
            for (int x = 0; x < p.width; ++x) {
                const std::uint32_t pixel = p.at(x, y);
                const auto r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
                if (r != g || g != b) return rows;
            }
        }
        return rows;
    };
    const auto shown = wait_for_picture(
        display, *window,
        [&](const picture& p) { return shows_scene(p) && grey_rows_at_the_bottom(p) == 52; }, 10);
    ASSERT_TRUE(shown);
    EXPECT_EQ(grey_rows_at_the_bottom(*shown), 52) << "the band is not twice 26 rows tall";
}

// The desk's scale changed while the screensaver shows: the companion's
// window fills the screensaver's still, not the scale times that, not even
// for the moment until it fits itself to the screensaver's window again.
TEST_F(CompanionInSaverWindow, StillFillsItWhenTheDesksScaleChanges) {
    const Window saver = make_saver_window(getpid());
    auto companion = start_with(hex_id(saver));
    const auto before = window_inside(saver, 10);
    ASSERT_TRUE(before) << companion->log();
    // Every size it is given from here on, as the server reports it.
    XSelectInput(display, before->xid, StructureNotifyMask);
    XSync(display, False);
    zf_test::desk_publications desk(server->name());
    ASSERT_TRUE(desk.load_resources("Xft.dpi:\t192\n")) << desk.failure();
    ASSERT_TRUE(companion->process().wait_for_output("the desk's scale is now 2", 5))
        << "the companion did not see the scale change\n"
        << companion->log();
    pause_for(0.5);
    const auto window = window_inside(saver, 0);
    ASSERT_TRUE(window) << companion->log();
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    EXPECT_EQ(window->width, 1024) << "not the screensaver's width at scale 2";
    EXPECT_EQ(window->height, 768) << "not the screensaver's height at scale 2";
    std::string other_sizes;
    XEvent event{};
    while (XCheckTypedWindowEvent(display, before->xid, ConfigureNotify, &event)) {
        if (event.xconfigure.width != 1024 || event.xconfigure.height != 768) {
            other_sizes += " " + std::to_string(event.xconfigure.width) + "x" +
                           std::to_string(event.xconfigure.height);
        }
    }
    EXPECT_EQ(other_sizes, "") << "the window was made another size than the screensaver's";
}

// boincscr takes the app's window into its own 640 x 480 window; any program
// may reparent another's. Either way the companion's window goes back into
// the screensaver's, filling it, above boincscr's.
TEST_F(CompanionInSaverWindow, PutsItsWindowBackWhenTakenOut) {
    const Window saver = make_saver_window(getpid());
    auto companion = start_with(hex_id(saver));
    const auto first = window_inside(saver, 10);
    ASSERT_TRUE(first) << companion->log();
    const struct {
        const char* into;
        Window parent;
    } takers[] = {{"boincscr's window", boincscr_window}, {"the root", DefaultRootWindow(display)}};
    for (const auto& taker : takers) {
        XReparentWindow(display, first->xid, taker.parent, 0, 0);
        XResizeWindow(display, first->xid, 640, 480);
        XSync(display, False);
        std::optional<zf_test::titled_window> back;
        for (double waited = 0; waited < 3; waited += 0.1) {
            back = window_inside(saver, 0);
            if (back && back->width == 1024 && back->height == 768) break;
            pause_for(0.1);
        }
        ASSERT_TRUE(back) << "taken into " << taker.into
                          << ", the window stayed out of the screensaver's window\n"
                          << companion->log();
        EXPECT_EQ(back->xid, first->xid);
        EXPECT_EQ(back->x, 0) << "taken into " << taker.into;
        EXPECT_EQ(back->y, 0) << "taken into " << taker.into;
        EXPECT_EQ(back->width, 1024) << "taken into " << taker.into << ", put back unfilled";
        EXPECT_EQ(back->height, 768) << "taken into " << taker.into << ", put back unfilled";
        EXPECT_TRUE(on_top_of(saver, back->xid, 2)) << "put back under boincscr's window";
    }
    EXPECT_NE(companion->log().find("taken out of the screensaver's window; putting it back"),
              std::string::npos)
        << companion->log();
    EXPECT_EQ(companion->status_after(0), -1) << companion->log();
}

// How the screensaver leaves the companion: XScreenSaver destroys the window
// on deactivation; it ends the hack that started the companion and leaves
// the companion running, on a kernel that gives process descriptors or on
// one that does not (before Linux 5.3, or a seccomp filter that refuses them).
enum class saver_end { window_destroyed, launcher_ended };

struct end_case {
    std::string name;
    saver_end end;
    std::string line;
    bool without_process_descriptors = false;
};

void PrintTo(const end_case& c, std::ostream* out) { *out << c.name; }

class CompanionInSaverWindowEnds : public testing::WithParamInterface<end_case>,
                                   public CompanionInSaverWindow {};

TEST_P(CompanionInSaverWindowEnds, WithinASecondLeavingNoWindow) {
    // A launcher between the test and the companion, as boincscr is. The
    // window names the launcher's process, known only once it runs, so it
    // starts the companion when the test says.
    const Window saver = make_saver_window(0);
    const std::string go = slot.file("go");
    zf_test::environment_changes environment = zf_test::with_display(server->name());
    environment["XSCREENSAVER_WINDOW"] = hex_id(saver);
    std::vector<std::string> command = {
        "/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done; \"$@\" & wait", go};
    if (GetParam().without_process_descriptors) {
        command.push_back(ZF_WITHOUT_PROCESS_DESCRIPTORS_PATH);
    }
    command.push_back(companion_path());
    zf_test::running_process launcher(command, slot.path(), environment);
    name_process(display, saver, launcher.pid());
    zf_test::write_file(go, "");
    const auto window = window_inside(saver, 10);
    ZF_REQUIRE_REAL_PART(launcher.output().find("cannot refuse pidfd_open") == std::string::npos,
                         launcher.output());
    ASSERT_TRUE(window) << launcher.output();
    const std::vector<pid_t> companions = zf_test::child_processes(launcher.pid());
    ASSERT_EQ(companions.size(), 1u) << launcher.output();

    if (GetParam().end == saver_end::window_destroyed) {
        XDestroyWindow(display, saver);
        XSync(display, False);
    } else {
        kill(launcher.pid(), SIGKILL);
        launcher.wait(5);
    }
    EXPECT_TRUE(zf_test::process_ends_within(companions.front(), 1.0))
        << "the companion outlived the screensaver by more than a second\n"
        << launcher.output();
    EXPECT_NE(launcher.output().find(GetParam().line), std::string::npos) << launcher.output();
    // The server takes the window away once it has seen the connection close.
    EXPECT_TRUE(no_window_inside(saver, 1.0)) << "its window is still in the screensaver's";
    EXPECT_TRUE(zf_test::windows_titled(display, app_name).empty()) << "a window left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Screensaver, CompanionInSaverWindowEnds,
    testing::Values(end_case{"window destroyed", saver_end::window_destroyed, window_gone_line},
                    end_case{"launcher ended", saver_end::launcher_ended, launcher_gone_line},
                    end_case{"window destroyed, no process descriptors",
                             saver_end::window_destroyed, window_gone_line, true},
                    end_case{"launcher ended, no process descriptors", saver_end::launcher_ended,
                             launcher_gone_line, true}),
    zf_test::by_case_name());

// What XSCREENSAVER_WINDOW may hold that is no screensaver's window for this
// companion: each is said in one line, and the companion shows its own
// window, where a screensaver of the old kind can still take it, or ends.
enum class named_window { text, destroyed_window, another_programs, child_window, no_process };
enum class outcome { own_window, end };

struct hostile_case {
    std::string name;
    named_window named;
    std::string text;  // for named_window::text
    outcome expected;
    std::string line;
};

void PrintTo(const hostile_case& c, std::ostream* out) { *out << c.name; }

class CompanionGivenABadSaverWindow : public testing::WithParamInterface<hostile_case>,
                                      public CompanionInSaverWindow {
  protected:
    // The value to put in XSCREENSAVER_WINDOW, and the window it names if any.
    std::string value_for(const hostile_case& c, Window& named) {
        switch (c.named) {
            case named_window::text:
                return c.text;
            case named_window::destroyed_window: {
                const Window gone = make_saver_window(getpid());
                XDestroyWindow(display, gone);
                XSync(display, False);
                return hex_id(gone);
            }
            case named_window::another_programs:
                named = make_saver_window(1);
                break;
            case named_window::child_window:
                named = XCreateSimpleWindow(display, make_saver_window(getpid()), 0, 0, 800, 600, 0,
                                            0, 0);
                name_process(display, named, getpid());
                XMapWindow(display, named);
                break;
            case named_window::no_process:
                named = make_saver_window(0);
                break;
        }
        return hex_id(named);
    }
};

TEST_P(CompanionGivenABadSaverWindow, SaysSoAndShowsItsOwnWindowOrEnds) {
    const hostile_case& c = GetParam();
    Window named = 0;
    auto companion = start_with(value_for(c, named));
    if (c.expected == outcome::end) {
        EXPECT_EQ(companion->status_after(5), 0) << companion->log();
        EXPECT_TRUE(zf_test::windows_titled(display, app_name).empty()) << "a window left behind";
    } else {
        const auto window = wait_for_window(display, app_name, 10);
        ASSERT_TRUE(window) << "no window of its own for " << c.name << "\n" << companion->log();
        EXPECT_EQ(window->width, 640);
        EXPECT_TRUE(wait_for_picture(display, *window, shows_scene, 10)) << companion->log();
        if (named != 0) {
            EXPECT_FALSE(window_inside(named, 0)) << "it drew in another's window";
        }
        EXPECT_EQ(companion->status_after(0), -1) << companion->log();
    }
    EXPECT_NE(companion->log().find(c.line), std::string::npos) << companion->log();
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, CompanionGivenABadSaverWindow,
    testing::Values(hostile_case{"letters", named_window::text, "screensaver", outcome::own_window,
                                 "is no window id"},
                    hostile_case{"hex with garbage", named_window::text, "0x40000zz",
                                 outcome::own_window, "is no window id"},
                    hostile_case{"negative", named_window::text, "-4194305", outcome::own_window,
                                 "is no window id"},
                    hostile_case{"beyond any id", named_window::text, "0xFFFFFFFFFFFFFFFFFF",
                                 outcome::own_window, "is no window id"},
                    hostile_case{"control characters", named_window::text, "0x4\n\x1b[2J",
                                 outcome::own_window, "is no window id"},
                    // X resource ids have their top three bits clear: these fit
                    // an unsigned long yet name no window on any server.
                    hostile_case{"just above the largest id", named_window::text, "0x20000001",
                                 outcome::own_window, "is no window id"},
                    hostile_case{"32 bits set", named_window::text, "0xFFFFFFFF",
                                 outcome::own_window, "is no window id"},
                    hostile_case{"above the largest id in decimal", named_window::text, "536870913",
                                 outcome::own_window, "is no window id"},
                    hostile_case{"a window that is gone", named_window::destroyed_window, "",
                                 outcome::end, "does not exist"},
                    hostile_case{"another program's window", named_window::another_programs, "",
                                 outcome::own_window, own_window_line},
                    hostile_case{"a window that is no top level", named_window::child_window, "",
                                 outcome::own_window, own_window_line},
                    hostile_case{"a window that names no process", named_window::no_process, "",
                                 outcome::own_window, own_window_line}),
    zf_test::by_case_name());

// XScreenSaver may end while the companion is still starting: whenever the
// window goes, the companion ends, and no window of it stays anywhere.
TEST_F(CompanionInSaverWindow, EndsWhenTheWindowGoesWhileItStarts) {
    for (const double delay : {0.0, 0.03, 0.06, 0.1, 0.15, 0.25}) {
        const Window saver = make_saver_window(getpid());
        auto companion = start_with(hex_id(saver));
        pause_for(delay);
        XDestroyWindow(display, saver);
        XSync(display, False);
        EXPECT_EQ(companion->status_after(5), 0) << "destroyed after " << delay << " s\n"
                                                 << companion->log();
        EXPECT_TRUE(zf_test::windows_titled(display, app_name).empty())
            << "a window left behind, destroyed after " << delay << " s";
    }
}

}  // namespace
