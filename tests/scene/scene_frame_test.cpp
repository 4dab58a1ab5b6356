// The scene's callbacks in a real GL context on Xvfb: set-up, resize, keys and
// the animated frame, read back pixel by pixel.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "scene/animated_scene.h"
#include "scene/app_graphics.h"
#include "scene/scene_motion.h"
#include "scene/scene_state.h"
#include "tests/scene/frame_pixels.h"
#include "tests/scene/offscreen_gl.h"
#include "tests/scene/scene_view.h"
#include "tests/support/real_part.h"
#include "tests/support/test_support.h"

namespace {

// Calls the scene's callbacks directly in this process and compares GL state, log text and pixels
// with values computed from the scene's motion functions. The tests share one off-screen context
// of this size in pixels, and also the process-wide scene_state and graphics_initialized, so SetUp
// runs init and resize again before each test. The scene measures time from its first frame, which
// therefore has to be drawn at first_frame_time before any frame at a chosen elapsed time.
// Positions are found by projecting world points through the camera for that time.
constexpr int frame_size = 400;
// A wall-clock time like the host's; every test measures from it.
constexpr double first_frame_time = 1.7e9;
const rgb background{0, 0, 0.3};
const rgb yellow{1, 1, 0};

class SceneFrame : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::optional<std::string> display = zf_test::test_display();
        // Leaves gl null, which SetUp then reports for each test.
        if (!display) return;
        gl = std::make_unique<offscreen_gl>();
        // The outcome is kept and not asserted here, so that each test can fail with the reason
        // from error().
        gl_ready = gl->open(*display, frame_size, frame_size);
    }
    // Destroys the context at the end of the suite and does not leave it to static destruction at
    // exit.
    static void TearDownTestSuite() { gl.reset(); }

    void SetUp() override {
        ZF_REQUIRE_REAL_PART(gl, "no X display in ZF_TEST_DISPLAY");
        ASSERT_TRUE(gl_ready) << gl->error();
        gl->make_current();
        // Keeps the two set-up log lines out of what a test captures itself. The resize also puts
        // back the viewport that another test may have changed.
        testing::internal::CaptureStderr();
        app_graphics_init();
        app_graphics_resize(frame_size, frame_size);
        testing::internal::GetCapturedStderr();
    }

    // The frame at this elapsed time, the process's first frame having been drawn at
    // first_frame_time.
    static frame_pixels frame_at(double elapsed) {
        // A negative start_time means that no frame has been drawn yet. Without this extra frame
        // the requested one would itself become time zero, and a test's result would depend on
        // which tests ran before it.
        if (scene_state.start_time < 0)
            app_graphics_draw_frame(frame_size, frame_size, first_frame_time);
        app_graphics_draw_frame(frame_size, frame_size, first_frame_time + elapsed);
        return gl->read_frame();
    }

    static screen_point on_screen(double elapsed, const world_point& point) {
        // The eye comes from the scene's own motion function, so these checks test the drawing and
        // the projection, not the camera's path.
        const eye_position eye = eye_position_at(elapsed);
        return project_scene_point({eye.x, eye.y, eye.z}, point, frame_size, frame_size);
    }

    static std::unique_ptr<offscreen_gl> gl;
    static bool gl_ready;
};

std::unique_ptr<offscreen_gl> SceneFrame::gl;
bool SceneFrame::gl_ready = false;

// True when some pixel within radius of the point has the colour, allowing for a
// software rasteriser's rounding of line and point edges.
bool colour_near_point(const frame_pixels& frame, screen_point point, const rgb& colour,
                       int radius = 2) {
    // The default radius 2 searches 5 x 5 = 25 pixels around the point.
    for (int dy = -radius; dy <= radius; dy++) {
        for (int dx = -radius; dx <= radius; dx++) {
            const int x = static_cast<int>(point.x) + dx;
            const int y = static_cast<int>(point.y) + dy;
            // at() does not check its arguments, so neighbours beyond the frame's border are
            // skipped.
            if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
            if (colours_near(frame.at(x, y), colour)) return true;
        }
    }
    return false;
}

// Models additive blending as GL does it: the colour is clamped first, weighted by alpha, added,
// and the sum clamped again. With alpha 0.5 a blue of 1 gives 0.3 + 0.5 = 0.8. A red of 2 gives
// 0.5 and not 1, because it is cut to 1 before the weighting.
rgb additive_over_background(const square_colour& square) {
    auto clamp = [](double value) { return std::clamp(value, 0.0, 1.0); };
    const double a = square.alpha;
    return {clamp(background.red + a * clamp(square.red)),
            clamp(background.green + a * clamp(square.green)),
            clamp(background.blue + a * clamp(square.blue))};
}

TEST_F(SceneFrame, InitSetsTheWholeSceneStateAgainOnEveryCall) {
    // Puts values other than the expected ones into the state first, since SetUp has already run
    // init once and the checks below would otherwise pass without a second call doing anything.
    glClearColor(0.1f, 0.0f, 0.5f, 0.0f);
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    graphics_initialized = false;
    testing::internal::CaptureStderr();
    app_graphics_init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFX: app_graphics_init() called. \n");
    EXPECT_TRUE(graphics_initialized.load());

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_NEAR(clear[0], 0.0, 1e-6);
    EXPECT_NEAR(clear[1], 0.0, 1e-6);
    EXPECT_NEAR(clear[2], 0.3, 1e-6);
    GLint depth_func = 0, matrix_mode = 0, shade_model = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
    glGetIntegerv(GL_SHADE_MODEL, &shade_model);
    EXPECT_EQ(depth_func, GL_LEQUAL);
    EXPECT_EQ(matrix_mode, GL_MODELVIEW);
    EXPECT_EQ(shade_model, GL_FLAT);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // glFrustum(-1, 1, -1, 1, 1, 20) in column-major order.
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // With near 1 and far 20 the depth terms are -(20 + 1) / (20 - 1) = -21/19 and -2 * 20 * 1 /
    // (20 - 1) = -40/19. The -1 at index 11 makes w the distance in front of the eye.
    const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -21.0 / 19, -1, 0, 0, -40.0 / 19, 0};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(projection[i], expected[i], 1e-6) << i;
}

TEST_F(SceneFrame, InitWithoutAContextStillLogsAndSetsTheFlag) {
    gl->release_current();
    // SetUp's init has set the flag already, so it is cleared to show that this call sets it
    // without a context.
    graphics_initialized = false;
    testing::internal::CaptureStderr();
    app_graphics_init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFX: app_graphics_init() called. \n");
    EXPECT_TRUE(graphics_initialized.load());
    // Gives the thread its context back, as the other tests expect to find it.
    gl->make_current();
}

TEST_F(SceneFrame, ResizeLogsAndSetsTheViewport) {
    // A size of 0x0 is legal for a viewport and has to be passed on and logged like any other.
    for (const auto& size : {std::pair{640, 480}, std::pair{0, 0}}) {
        testing::internal::CaptureStderr();
        app_graphics_resize(size.first, size.second);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "GFX: app_graphics_resize(" + std::to_string(size.first) + ", " +
                      std::to_string(size.second) + ") called. \n");
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], size.first);
        EXPECT_EQ(viewport[3], size.second);
    }
}

TEST_F(SceneFrame, KeysAreLoggedWithTheirNamedLines) {
    const struct {
        int key;
        // Expected after the press line and not repeated on release; it is empty for keys that get
        // no line of their own.
        const char* named_line;
    } cases[] = {{16, " SHIFT key\n"}, {112, " F1 key\n"}, {65, " A key\n"}, {66, ""}, {17, ""}};
    for (const auto& c : cases) {
        // 0x2a0001 is 2752513 in decimal. Setting the top two bits for the release gives
        // 0xC02A0001, which as a signed 32-bit number is -1070989311, so the log must print the
        // value as signed.
        const int key_data = 0x2a0001;
        testing::internal::CaptureStderr();
        boinc_app_key_press(c.key, key_data);
        boinc_app_key_release(c.key, key_data | static_cast<int>(0xC0000000u));
        const std::string key = std::to_string(c.key);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "GFX: boinc_app_key_press(" + key + ",2752513)\n" + c.named_line +
                      "GFX: boinc_app_key_release(" + key + ",-1070989311)\n");
    }
}

TEST_F(SceneFrame, CubeCornersAreWhereTheCirclingCameraPutsThem) {
    // Covers several places on the camera's circle and a time before the first frame, where
    // elapsed is negative.
    for (const double elapsed : {0.0, 2.5, 5.0, 12.5, -5.0}) {
        SCOPED_TRACE("elapsed " + std::to_string(elapsed));
        const frame_pixels frame = frame_at(elapsed);
        // Two opposite frame corners must show plain background, so a frame flooded with yellow
        // could not pass the corner checks.
        EXPECT_TRUE(colours_near(frame.at(3, 3), background)) << describe(frame.at(3, 3));
        EXPECT_TRUE(colours_near(frame.at(frame_size - 3, frame_size - 3), background));
        for (const double x : {-0.5, 0.5}) {
            for (const double y : {-0.5, 0.5}) {
                for (const double z : {-0.5, 0.5}) {
                    const screen_point corner = on_screen(elapsed, {x, y, z});
                    EXPECT_TRUE(colour_near_point(frame, corner, yellow))
                        << "corner " << x << "," << y << "," << z << " at " << corner.x << ","
                        << corner.y;
                }
            }
        }
    }
}

TEST_F(SceneFrame, SquareAddsItsColourOverTheBackground) {
    // The square faces the camera (or shows its back) at these times; at 0 it is edge-on.
    for (const double elapsed : {5.0, 16.0, -5.0, 15.0}) {
        SCOPED_TRACE("elapsed " + std::to_string(elapsed));
        const frame_pixels frame = frame_at(elapsed);
        const rgb expected = additive_over_background(square_colour_at(elapsed));
        // Two opposite spots on the square, both off the axes and so clear of the white point at
        // the origin.
        for (const world_point point : {world_point{0.15, 0.15, 0}, world_point{-0.15, -0.15, 0}}) {
            const screen_point spot = on_screen(elapsed, point);
            // One exact pixel is enough here, unlike for lines and points, because the square is
            // an even area around the spot.
            const rgb actual = frame.at(static_cast<int>(spot.x), static_cast<int>(spot.y));
            EXPECT_TRUE(colours_near(actual, expected, 0.025))
                << describe(actual) << " expected " << describe(expected);
        }
    }
}

TEST_F(SceneFrame, TitleIsDrawnInTheSquareColourInTheLowerHalfNearTheCentre) {
    for (const double elapsed : {5.0, 16.0, 0.0}) {
        SCOPED_TRACE("elapsed " + std::to_string(elapsed));
        const frame_pixels frame = frame_at(elapsed);
        const square_colour square = square_colour_at(elapsed);
        // The title takes green and blue from the square, but its red is always full.
        const rgb title{1, square.green, square.blue};
        // The world position at which the text starts; the left edge found below must lie within 3
        // pixels of it.
        const screen_point anchor = on_screen(elapsed, {-0.25, -1.5, 0});
        // A band around the baseline, which leaves out the red axis point at elapsed 0.
        const int band_bottom = std::max(0, static_cast<int>(anchor.y) - 10);
        const int band_top = std::min(frame_size, static_cast<int>(anchor.y) + 30);
        // The starting values are reversed so that the first match sets all of them; with no match
        // the count stays 0 and the first check fails.
        int count = 0, left = frame_size, right = -1, top = -1;
        for (int y = band_bottom; y < band_top; y++) {
            for (int x = 0; x < frame_size; x++) {
                if (!colours_near(frame.at(x, y), title)) continue;
                count++;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::max(top, y);
            }
        }
        EXPECT_GT(count, 150);
        // y counts from the bottom, so a top below 200 means that the title lies in the lower
        // half.
        EXPECT_LT(top, frame_size / 2);
        EXPECT_NEAR(left, anchor.x, 3);
        EXPECT_NEAR((left + right) / 2, frame_size / 2, frame_size / 4);
        EXPECT_NEAR(right - left, 150, 40) << "twelve Times Roman 24 characters";
    }
}

TEST_F(SceneFrame, AxisPointsShowTheirColours) {
    // Not at 2.5 s: the near vertical edge then hides the origin.
    const double elapsed = 1.5;
    const frame_pixels frame = frame_at(elapsed);
    const struct {
        world_point point;
        rgb colour;
    } points[] = {{{0, 0, 0}, {1, 1, 1}},
                  {{0.75, 0, 0}, {1, 0, 0}},
                  {{0, 0.75, 0}, {0, 1, 0}},
                  {{0, 0, 0.75}, {0, 0, 1}}};
    // Radius 1 allows for rounding of the point's position but still asks for the colour right at
    // the projected spot.
    for (const auto& p : points) {
        const screen_point spot = on_screen(elapsed, p.point);
        EXPECT_TRUE(colour_near_point(frame, spot, p.colour, 1))
            << describe(p.colour) << " at " << spot.x << "," << spot.y << " is "
            << describe(frame.at(static_cast<int>(spot.x), static_cast<int>(spot.y)));
    }
}

// What a frame draws in pixels, measured: the title's box, and how many
// pixels the yellow lines and the red axis point cover.
struct pixel_sizes {
    int title_left = 0;
    int title_width = 0;
    int title_height = 0;
    int title_pixels = 0;
    int title_edge_pixels = 0;  // neither the title's colour nor the background
    // Counted over the whole frame, so it follows both the length and the thickness of the lines.
    int yellow_pixels = 0;
    // Counted just in a box around the projected point.
    int red_point_pixels = 0;
    double anchor_x = 0;  // where the title's raster position lies
};

// A frame of a window `scale` times as large as the tests' own, drawn at that
// scale: on a desk of s pixels a point, the picture of a 96-dpi desk.
pixel_sizes measure_at_scale(offscreen_gl& gl, double scale, double elapsed) {
    // Scale 1.5 gives 600 pixels; the window grows together with pixel_scale, so the picture keeps
    // its proportions.
    const int size = static_cast<int>(frame_size * scale);
    // Two contexts exist while a larger one is being measured. GL state belongs to a context, so
    // this one is made current and then gets its own init and resize.
    gl.make_current();
    app_graphics_init();
    app_graphics_resize(size, size);
    // Process-wide state, set for this one draw and put back to 1 after the read, so that later
    // tests draw unscaled.
    scene_state.pixel_scale = scale;
    // The start time must already be set, or this frame would become time zero and elapsed would
    // have no effect; the test sees to that.
    app_graphics_draw_frame(size, size, first_frame_time + elapsed);
    const frame_pixels frame = gl.read_frame();
    scene_state.pixel_scale = 1.0;

    const eye_position eye = eye_position_at(elapsed);
    const screen_point anchor =
        project_scene_point({eye.x, eye.y, eye.z}, {-0.25, -1.5, 0}, size, size);
    const screen_point red_point =
        project_scene_point({eye.x, eye.y, eye.z}, {0.75, 0, 0}, size, size);
    const square_colour square = square_colour_at(elapsed);
    const rgb title{1, square.green, square.blue};
    pixel_sizes sizes;
    sizes.anchor_x = anchor.x;
    // With no title pixel found, bottom stays above top, the edge loop below does nothing and the
    // width comes out negative.
    int left = frame.width, right = -1, bottom = frame.height, top = -1;
    // A band around the baseline.
    const int band_bottom = std::max(0, static_cast<int>(anchor.y - 10 * scale));
    const int band_top = std::min(frame.height, static_cast<int>(anchor.y + 30 * scale));
    for (int y = band_bottom; y < band_top; y++) {
        for (int x = 0; x < frame.width; x++) {
            if (!colours_near(frame.at(x, y), title)) continue;
            ++sizes.title_pixels;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    }
    // Looks at every pixel in the title's box. Text with hard edges leaves just two colours there,
    // while smoothing or stretching would add blends of the two.
    for (int y = bottom; y <= top; y++) {
        for (int x = left; x <= right; x++) {
            const rgb at = frame.at(x, y);
            if (!colours_near(at, title) && !colours_near(at, background))
                ++sizes.title_edge_pixels;
        }
    }
    for (int y = 0; y < frame.height; y++) {
        for (int x = 0; x < frame.width; x++) {
            if (colours_near(frame.at(x, y), yellow)) ++sizes.yellow_pixels;
            // The box is 20 * scale to each side, which keeps other red out of the count, such as
            // a title whose square has neither green nor blue at that moment.
            const bool near_red_point =
                std::abs(x - red_point.x) < 20 * scale && std::abs(y - red_point.y) < 20 * scale;
            if (near_red_point && colours_near(frame.at(x, y), {1, 0, 0})) ++sizes.red_point_pixels;
        }
    }
    sizes.title_left = left;
    // Both ends belong to the title, hence the 1: columns 150 to 299 make 150.
    sizes.title_width = right - left + 1;
    sizes.title_height = top - bottom + 1;
    return sizes;
}

// On a desk of more pixels per point, whatever is drawn in pixels is that
// many times as large, and the title stays as sharp as freeglut draws it.
TEST_F(SceneFrame, WhatIsDrawnInPixelsGrowsWithTheDesksScaleAndStaysSharp) {
    const double elapsed = 5.0;
    // Fixes time zero when this test runs first or alone; measure_at_scale relies on it.
    if (scene_state.start_time < 0)
        app_graphics_draw_frame(frame_size, frame_size, first_frame_time);
    const pixel_sizes one = measure_at_scale(*gl, 1.0, elapsed);
    // An assertion that stops the test, because the comparisons below mean nothing if there is no
    // title to scale.
    ASSERT_GT(one.title_pixels, 150) << "no title at scale 1";
    EXPECT_EQ(one.title_edge_pixels, 0) << "freeglut's title has soft edges";
    for (const double scale : {1.5, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // Each scale gets a pbuffer of its own size, as the shared one has just 400 x 400 pixels.
        // Its destructor at the end of the turn leaves no context current.
        offscreen_gl larger;
        ASSERT_TRUE(larger.open(*zf_test::test_display(), static_cast<int>(frame_size * scale),
                                static_cast<int>(frame_size * scale)))
            << larger.error();
        const pixel_sizes scaled = measure_at_scale(larger, scale, elapsed);
        // Lengths grow with the scale and pixel counts with its square: at 1.5 a count should be
        // 2.25 times as large, at 2 four times. The tolerances absorb the rounding of edges to
        // whole pixels.
        EXPECT_NEAR(scaled.title_height, one.title_height * scale, scale + 1);
        EXPECT_NEAR(scaled.title_width, one.title_width * scale, 2 * scale + 1);
        EXPECT_NEAR(scaled.title_left, scaled.anchor_x, 3 * scale)
            << "not where the raster position is";
        EXPECT_EQ(scaled.title_edge_pixels, 0) << "the scaled title is blurred";
        EXPECT_NEAR(scaled.title_pixels, one.title_pixels * scale * scale,
                    one.title_pixels * scale * scale * 0.1);
        EXPECT_NEAR(scaled.red_point_pixels, one.red_point_pixels * scale * scale,
                    one.red_point_pixels * scale * scale * 0.25);
        EXPECT_NEAR(scaled.yellow_pixels, one.yellow_pixels * scale * scale,
                    one.yellow_pixels * scale * scale * 0.2);
    }
    // Back at 1, the frame is the one freeglut and GL draw unscaled.
    const pixel_sizes again = measure_at_scale(*gl, 1.0, elapsed);
    // Exact equality, since the same context draws the same moment again; a difference would mean
    // that drawing at a larger scale had left something behind in the shared state.
    EXPECT_EQ(again.title_pixels, one.title_pixels);
    EXPECT_EQ(again.yellow_pixels, one.yellow_pixels);
}

}  // namespace
