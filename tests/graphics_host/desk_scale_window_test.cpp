// The graphics host on HiDPI desks: a 2560 x 1600 X server whose desk
// publishes its scale as the desktops do (the resource database through
// xrdb, XSETTINGS through xsettingsd or Xfce's own settings daemon, or
// GDK_SCALE), each case on a server of its own. The program counts in the
// desk's units as a program that knows nothing of DPI does; its windows get
// the pixels that a 96-dpi desk's would have, times the scale.
//
// Faults these catch: a window a quarter of the area the volunteer expects;
// a scale read once and kept; a desk's two publications multiplied into
// four; a bad value taken, or refused without a word; full screen short of
// the monitor's last pixels; a cursor move rounded away, so full screen
// does not end (at 250 % and 300 % too); a bad value said at every window;
// a window the user left at an odd pixel coming back beside it.
#include <stdlib.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/graphics_host/window_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/desk_publications.h"
#include "tests/support/private_x_server.h"
#include "tests/support/real_part.h"

// Xlib last: its macros (None, Bool, Always) break the headers above, and
// this comment keeps clang-format, which sorts only within a group, from
// moving it up.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int screen_width = 2560;
constexpr int screen_height = 1600;

using publish = std::function<bool(zf_test::desk_publications&)>;

struct scale_case {
    std::string name;
    publish what_the_desk_publishes;
    const char* gdk_scale;  // null: unset
    double scale;
    // Part of the one line said about a value that cannot be taken; "" when none.
    std::string said;
};

void PrintTo(const scale_case& c, std::ostream* out) { *out << c.name; }

publish resources(const std::string& text) {
    return [text](zf_test::desk_publications& desk) { return desk.load_resources(text); };
}
publish xsettingsd(const std::string& configuration) {
    return [configuration](zf_test::desk_publications& desk) {
        return desk.serve_xsettings(configuration);
    };
}
publish both(publish first, publish second) {
    return
        [first, second](zf_test::desk_publications& desk) { return first(desk) && second(desk); };
}
publish nothing() {
    return [](zf_test::desk_publications&) { return true; };
}

// An XSETTINGS blob whose count of settings is a lie: it holds none.
std::string lying_xsettings() { return std::string("\0\0\0\0\1\0\0\0\x40\0\0\0", 12); }

// Values the desk publishes that cannot be taken: each said in one line.
const std::vector<scale_case> malformed_desks = {
    {"a malformed Xft dpi", resources("Xft.dpi:\t19x2\n"), nullptr, 1.0,
     "ignoring Xft.dpi \"19x2\""},
    {"an XSETTINGS dpi that is no integer",
     xsettingsd("Xft/DPI \"196608\"\nGdk/WindowScalingFactor 0\n"), nullptr, 1.0,
     "ignoring XSETTINGS Xft/DPI: not an integer"},
    {"XSETTINGS that lie",
     [](zf_test::desk_publications& desk) { return desk.own_xsettings(lying_xsettings()); },
     nullptr, 1.0, "counts more settings than it holds"},
    {"a malformed GDK_SCALE", nothing(), "two", 1.0, "ignoring GDK_SCALE \"two\""},
};

std::vector<scale_case> with_malformed(std::vector<scale_case> cases) {
    cases.insert(cases.end(), malformed_desks.begin(), malformed_desks.end());
    return cases;
}

const std::vector<scale_case> scale_cases = with_malformed({
    {"nothing published", nothing(), nullptr, 1.0, ""},
    {"Xft dpi 192", resources("Xft.dpi:\t192\n"), nullptr, 2.0, ""},
    {"Xft dpi 144", resources("Xft.antialias:\t1\nXft.dpi:\t144\n"), nullptr, 1.5, ""},
    // 250 % and 300 %, as 4K laptops have them: past 2, a pixel is less than
    // half a unit, and rounding to the nearest unit swallows it.
    {"Xft dpi 240", resources("Xft.dpi:\t240\n"), nullptr, 2.5, ""},
    {"Xft dpi 288", resources("Xft.dpi:\t288\n"), nullptr, 3.0, ""},
    {"Xfce two times", xsettingsd("Xft/DPI 98304\nGdk/WindowScalingFactor 2\n"), nullptr, 2.0, ""},
    // Xfce's own settings daemon, its setting made as its settings dialog makes it.
    {"xfsettingsd at two times",
     [](zf_test::desk_publications& desk) { return desk.serve_xfce_window_scaling(2); }, nullptr,
     2.0, ""},
    {"GNOME on X at two hundred percent",
     both(resources("Xft.dpi:\t192\n"), xsettingsd("Gdk/WindowScalingFactor 2\n")), nullptr, 2.0,
     ""},
    {"GDK_SCALE alone", nothing(), "2", 2.0, ""},
});

platform::rect times(const platform::rect& r, double scale) {
    const auto pixels = [scale](int units) { return static_cast<int>(std::lround(units * scale)); };
    return platform::rect{pixels(r.left), pixels(r.top), pixels(r.right), pixels(r.bottom)};
}

class DeskScaleWindowTest : public window_test, public ::testing::WithParamInterface<scale_case> {
  protected:
    void SetUp() override {
        server = std::make_unique<zf_test::private_x_server>(std::to_string(screen_width) + "x" +
                                                             std::to_string(screen_height) + "x24");
        ZF_REQUIRE_REAL_PART(!server->name().empty(), "no private Xvfb: " + server->failure());
        publications = std::make_unique<zf_test::desk_publications>(server->name());
        ZF_REQUIRE_REAL_PART(GetParam().what_the_desk_publishes(*publications),
                             "the desk cannot publish its scale: " + publications->failure());
        if (GetParam().gdk_scale) {
            setenv("GDK_SCALE", GetParam().gdk_scale, 1);
        } else {
            unsetenv("GDK_SCALE");
        }
        set_up_on(server->name());
        if (HasFatalFailure()) return;
        name_desktop(server->name(), "0");
    }
    void TearDown() override {
        if (observer) window_test::TearDown();
        observer = nullptr;
        unsetenv("GDK_SCALE");
        publications.reset();
        server.reset();
    }

    bool wait_until_shown() {
        const bool shown = pump_until([&] {
            XSync(observer, False);
            return host_xid() != None && zf_test::viewable(observer, host_xid());
        });
        settle();
        return shown;
    }

    void move_pointer_to(int x, int y) {
        XTestFakeMotionEvent(observer, DefaultScreen(observer), x, y, CurrentTime);
        XSync(observer, False);
        settle();
    }

    std::unique_ptr<zf_test::private_x_server> server;
    std::unique_ptr<zf_test::desk_publications> publications;
};

TEST_P(DeskScaleWindowTest, WindowsHaveTheDesksPixelsAndTheProgramCountsInItsUnits) {
    const double scale = GetParam().scale;
    // Counted from the corner, so that every place below is a whole unit.
    move_pointer_to(0, 0);
    testing::internal::CaptureStderr();
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(server_rect(host_xid()), times(default_window_rect, scale))
        << "the window has the pixels of another scale";
    platform::rect outer{};
    ASSERT_TRUE(platform::outer_rect(host_state.graphics_window, outer));
    EXPECT_EQ(outer, default_window_rect) << "the program does not count in the desk's units";
    platform::rect screen{};
    ASSERT_TRUE(platform::screen_rect(screen));
    EXPECT_EQ(screen, (platform::rect{0, 0, static_cast<int>(std::lround(screen_width / scale)),
                                      static_cast<int>(std::lround(screen_height / scale))}));
    ASSERT_FALSE(scene_calls.pixel_scales.empty());
    EXPECT_EQ(scene_calls.pixel_scales.back(), scale) << "the scene draws at another scale";

    move_pointer_to(300, 600);
    platform::point cursor{};
    ASSERT_TRUE(platform::get_cursor_pos(cursor));
    EXPECT_EQ(cursor.x, static_cast<int>(std::lround(300 / scale)));
    EXPECT_EQ(cursor.y, static_cast<int>(std::lround(600 / scale)));

    if (GetParam().said.empty()) {
        EXPECT_EQ(said.find("window layer:"), std::string::npos) << said;
    } else {
        const auto lines = zf_test::lines_containing(said, GetParam().said);
        ASSERT_EQ(lines.size(), 1u) << "not said once:\n" << said;
        EXPECT_EQ(lines.front().rfind("window layer: ignoring ", 0), 0u) << lines.front();
    }
}

TEST_P(DeskScaleWindowTest, FullScreenIsEveryPixelAndEndsAtAOnePixelMove) {
    // A whole number of units at every scale here, so that the pixel beside
    // it rounds back to the same unit wherever the scale is above 2.
    move_pointer_to(1200, 900);
    set_graphics_mode(mode_fullscreen);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(server_rect(host_xid()), (platform::rect{0, 0, screen_width, screen_height}));
    ASSERT_EQ(host_state.current_graphics_mode, mode_fullscreen);
    move_pointer_to(1201, 900);
    EXPECT_TRUE(pump_until([] { return host_state.current_graphics_mode == mode_quit; }))
        << "a move of one pixel did not end full screen at scale " << GetParam().scale;
}

TEST_P(DeskScaleWindowTest, AWindowTheUserMovedComesBackToThePixel) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    // An odd pixel, which no whole number of units at a scale of 2 reaches.
    XMoveResizeWindow(observer, host_xid(), 333, 211, 901, 577);
    XSync(observer, False);
    settle();
    const platform::rect left_there = server_rect(host_xid());
    ASSERT_EQ(left_there, (platform::rect{333, 211, 333 + 901, 211 + 577}));
    for (const graphics_mode through : {mode_hide_graphics, mode_fullscreen}) {
        set_graphics_mode(through);
        set_graphics_mode(mode_window);
        ASSERT_TRUE(wait_until_shown());
        EXPECT_EQ(server_rect(host_xid()), left_there)
            << "not back where the user left it after mode " << through;
    }
}

class MalformedDeskScaleTest : public DeskScaleWindowTest {};

// The scale is read again for every window: what cannot be taken is said at
// the first, not at each of a volunteer's switches between window and
// screensaver all night.
TEST_P(MalformedDeskScaleTest, IsSaidOnceOverManyWindows) {
    testing::internal::CaptureStderr();
    for (const graphics_mode mode : {mode_window, mode_fullscreen, mode_window, mode_hide_graphics,
                                     mode_window, mode_fullscreen, mode_window}) {
        set_graphics_mode(mode);
        if (mode != mode_hide_graphics) {
            ASSERT_TRUE(wait_until_shown()) << "mode " << mode;
        }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // At most once: a test before this one in the same process may have
    // said it already (the first test holds that it is said at all).
    EXPECT_LE(zf_test::lines_containing(said, GetParam().said).size(), 1u)
        << "said more than once over six windows:\n"
        << said;
}

INSTANTIATE_TEST_SUITE_P(Desks, MalformedDeskScaleTest, ::testing::ValuesIn(malformed_desks),
                         zf_test::by_case_name());

INSTANTIATE_TEST_SUITE_P(Desks, DeskScaleWindowTest, ::testing::ValuesIn(scale_cases),
                         zf_test::by_case_name());

}  // namespace
