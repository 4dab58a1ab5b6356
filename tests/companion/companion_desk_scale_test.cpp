// The real companion on HiDPI desks: a 2560 x 1600 X server whose desk
// publishes its scale as the desktops do, each case on a server of its own.
// Its window, its status band, the band's text and the scene's title must be
// the scale times as large as on a 96-dpi desk, and follow a change of the
// scale while the companion runs.
#include <gtest/gtest.h>

#include <cmath>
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
#include <X11/Xlib.h>

namespace {

using namespace zf_companion_test;

testing::Environment* const fonts_in_force =
    testing::AddGlobalTestEnvironment(new zf_test::test_fonts_environment);

const std::string app_name = "Zorvath Scale Test";
constexpr const char* hidpi_screen = "2560x1600x24";

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

bool is_grey(std::uint32_t pixel) {
    return channel(pixel, 16) == channel(pixel, 8) && channel(pixel, 8) == channel(pixel, 0);
}

bool is_scene_background(std::uint32_t pixel) {
    return channel(pixel, 16) < 8 && channel(pixel, 8) < 8 && std::abs(channel(pixel, 0) - 77) < 8;
}

// What the companion drew in pixels, measured from a picture of its window.
struct drawn_sizes {
    int band_rows = 0;   // rows at the bottom that are all the band's greys
    int text_rows = 0;   // rows of the band with the text's white in them
    int title_rows = 0;  // the lowest block of rows above the band with anything on the scene
};

drawn_sizes measure(const picture& frame) {
    drawn_sizes sizes;
    const auto row_is = [&](int y, auto test) {
        for (int x = 0; x < frame.width; ++x) {
            if (!test(frame.at(x, y))) return false;
        }
        return true;
    };
    int y = frame.height - 1;
    for (; y >= 0 && row_is(y, is_grey); --y) ++sizes.band_rows;
    int text_top = -1;
    int text_bottom = -1;
    for (int row = frame.height - sizes.band_rows; row < frame.height; ++row) {
        const bool white = !row_is(row, [](std::uint32_t p) { return channel(p, 16) < 200; });
        if (!white) continue;
        if (text_top < 0) text_top = row;
        text_bottom = row;
    }
    sizes.text_rows = text_top < 0 ? 0 : text_bottom - text_top + 1;
    for (; y >= 0 && row_is(y, is_scene_background); --y) {
    }
    for (; y >= 0 && !row_is(y, is_scene_background); --y) ++sizes.title_rows;
    return sizes;
}

std::string describe(const drawn_sizes& sizes) {
    return "band " + std::to_string(sizes.band_rows) + " rows, text " +
           std::to_string(sizes.text_rows) + ", title " + std::to_string(sizes.title_rows);
}

class CompanionOnADesk : public testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<zf_test::private_x_server>(hidpi_screen);
        ZF_REQUIRE_REAL_PART(!server->name().empty(), "no private Xvfb: " + server->failure());
        display = XOpenDisplay(server->name().c_str());
        ASSERT_NE(display, nullptr);
        publications = std::make_unique<zf_test::desk_publications>(server->name());
        slot.publish(live_task_state(app_name, "Ada"));
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // What the window draws once the scene, the band of this height and its
    // text show, the title apart below the scene: a frame drawn for the
    // window's new size, not one caught while it grows.
    std::optional<drawn_sizes> sizes_shown(const zf_test::titled_window& window, int band_rows) {
        const auto shown = wait_for_picture(
            display, window,
            [&](const picture& p) {
                const drawn_sizes sizes = measure(p);
                return shows_scene(p) && sizes.band_rows == band_rows && sizes.text_rows > 0 &&
                       sizes.title_rows > 0 && sizes.title_rows < p.height / 4;
            },
            10);
        if (!shown) return std::nullopt;
        return measure(*shown);
    }

    std::unique_ptr<zf_test::private_x_server> server;
    Display* display = nullptr;
    std::unique_ptr<zf_test::desk_publications> publications;
    test_slot slot;
};

TEST_F(CompanionOnADesk, AtScaleOneIsAsEverAndFollowsTheDeskToTwoWhileItRuns) {
    running_companion companion(slot.path(), server->name());
    auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion.log();
    EXPECT_EQ(window->width, 640);
    EXPECT_EQ(window->height, 480);
    const auto one = sizes_shown(*window, 26);
    ASSERT_TRUE(one) << companion.log();

    // The desktop's settings change to 200 %.
    ASSERT_TRUE(publications->load_resources("Xft.dpi:\t192\n")) << publications->failure();
    for (double waited = 0; waited < 5 && window && window->width != 1280; waited += 0.1) {
        pause_for(0.1);
        window = wait_for_window(display, app_name, 1);
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 1280) << companion.log();
    EXPECT_EQ(window->height, 960) << companion.log();
    const auto two = sizes_shown(*window, 52);
    ASSERT_TRUE(two) << "no frame with a band of 52 rows\n" << companion.log();
    EXPECT_NEAR(two->text_rows, one->text_rows * 2, 3) << describe(*one) << " / " << describe(*two);
    EXPECT_NEAR(two->title_rows, one->title_rows * 2, 3)
        << describe(*one) << " / " << describe(*two);
    EXPECT_EQ(companion.status_after(0), -1) << companion.log();
}

// The companion full screen, as a screensaver starts it, when the desk's
// scale changes under it: it covers the screen still, not the scale times
// that.
TEST_F(CompanionOnADesk, FullScreenStaysEveryPixelWhenTheScaleChanges) {
    running_companion companion(slot.path(), server->name(), {"--fullscreen"});
    const auto covers_the_screen = [&] {
        const auto windows = zf_test::windows_titled(display, app_name);
        return windows.size() == 1 && windows.front().x == 0 && windows.front().y == 0 &&
               windows.front().width == 2560 && windows.front().height == 1600;
    };
    for (double waited = 0; waited < 10 && !covers_the_screen(); waited += 0.1) pause_for(0.1);
    ASSERT_TRUE(covers_the_screen()) << companion.log();

    ASSERT_TRUE(publications->load_resources("Xft.dpi:\t192\n")) << publications->failure();
    ASSERT_TRUE(companion.process().wait_for_output("the desk's scale is now 2", 5))
        << "the companion did not see the scale change\n"
        << companion.log();
    pause_for(0.5);
    const auto windows = zf_test::windows_titled(display, app_name);
    ASSERT_EQ(windows.size(), 1u) << companion.log();
    EXPECT_EQ(windows.front().x, 0);
    EXPECT_EQ(windows.front().y, 0);
    EXPECT_EQ(windows.front().width, 2560) << "full screen is not the screen's width at scale 2";
    EXPECT_EQ(windows.front().height, 1600) << "full screen is not the screen's height at scale 2";
    EXPECT_EQ(companion.status_after(0), -1) << companion.log();
}

// The companion looks at the desk's scale every second while it runs: a
// value that cannot be taken is said once, not once a second all night.
TEST_F(CompanionOnADesk, SaysAMalformedScaleOnceHoweverLongItRuns) {
    ASSERT_TRUE(publications->load_resources("Xft.dpi:\t19x2\n")) << publications->failure();
    running_companion companion(slot.path(), server->name());
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion.log();
    EXPECT_EQ(window->width, 640) << "a malformed scale was taken";
    pause_for(4);
    const auto lines = zf_test::lines_containing(companion.log(), "ignoring Xft.dpi \"19x2\"");
    EXPECT_EQ(lines.size(), 1u) << "not said once over four seconds:\n" << companion.log();
    EXPECT_EQ(companion.status_after(0), -1) << companion.log();
}

struct desk_case {
    std::string name;
    std::string resources;  // "" for none
    std::string xsettings;  // xsettingsd's configuration, "" for none
    double scale;
};

void PrintTo(const desk_case& c, std::ostream* out) { *out << c.name; }

class CompanionOnHiDpiDesks : public testing::WithParamInterface<desk_case>,
                              public CompanionOnADesk {};

TEST_P(CompanionOnHiDpiDesks, WindowBandTextAndTitleAreTheScaleTimesAsLarge) {
    const desk_case& c = GetParam();
    if (!c.resources.empty()) {
        ASSERT_TRUE(publications->load_resources(c.resources)) << publications->failure();
    }
    if (!c.xsettings.empty()) {
        ZF_REQUIRE_REAL_PART(publications->serve_xsettings(c.xsettings),
                             "xsettingsd does not serve: " + publications->failure());
    }
    const auto pixels = [&](int units) { return static_cast<int>(std::lround(units * c.scale)); };

    running_companion companion(slot.path(), server->name());
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion.log();
    EXPECT_EQ(window->width, pixels(640));
    EXPECT_EQ(window->height, pixels(480));
    const auto scaled = sizes_shown(*window, pixels(26));
    ASSERT_TRUE(scaled) << "no frame with a band of " << pixels(26) << " rows\n" << companion.log();
    // The yardstick: the same companion on a desk that publishes nothing.
    zf_test::private_x_server plain(hidpi_screen);
    ASSERT_FALSE(plain.name().empty()) << plain.failure();
    Display* plain_display = XOpenDisplay(plain.name().c_str());
    ASSERT_NE(plain_display, nullptr);
    running_companion unscaled_companion(slot.path(), plain.name());
    const auto unscaled_window = wait_for_window(plain_display, app_name, 10);
    ASSERT_TRUE(unscaled_window) << unscaled_companion.log();
    const auto one = wait_for_picture(
        plain_display, *unscaled_window,
        [](const picture& p) { return measure(p).text_rows > 0 && measure(p).title_rows > 0; }, 10);
    ASSERT_TRUE(one);
    const drawn_sizes unscaled = measure(*one);
    XCloseDisplay(plain_display);
    EXPECT_NEAR(scaled->text_rows, unscaled.text_rows * c.scale, c.scale + 1)
        << describe(unscaled) << " / " << describe(*scaled);
    EXPECT_NEAR(scaled->title_rows, unscaled.title_rows * c.scale, c.scale + 1)
        << describe(unscaled) << " / " << describe(*scaled);

    // Full screen beside it: every pixel of the screen, whatever the scale.
    running_companion fullscreen(slot.path(), server->name(), {"--fullscreen"});
    bool covers = false;
    for (double waited = 0; waited < 10 && !covers; waited += 0.1) {
        for (const auto& w : zf_test::windows_titled(display, app_name)) {
            covers = covers || (w.x == 0 && w.y == 0 && w.width == 2560 && w.height == 1600);
        }
        if (!covers) pause_for(0.1);
    }
    EXPECT_TRUE(covers) << "full screen is not every pixel of the screen\n" << fullscreen.log();
}

INSTANTIATE_TEST_SUITE_P(Desks, CompanionOnHiDpiDesks,
                         testing::Values(desk_case{"Xft dpi 192", "Xft.dpi:\t192\n", "", 2.0},
                                         desk_case{"Xft dpi 144", "Xft.dpi:\t144\n", "", 1.5},
                                         desk_case{"Xfce two times", "",
                                                   "Xft/DPI 98304\nGdk/WindowScalingFactor 2\n",
                                                   2.0}),
                         zf_test::by_case_name());

}  // namespace
