// Display modes on a real X server: the windows that each mode makes, the
// rectangle that an ordinary window leaves behind, the cursor count, and
// the move to a named window station and desktop.
#include <algorithm>
#include <ostream>
#include <tuple>

#include "tests/graphics_host/window_fixture.h"
#include "tests/support/x_windows.h"

// Xlib last: its macros (None, Bool, Always) break the headers above, and
// this comment keeps clang-format, which sorts only within a group, from
// moving it up.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

using WindowModes = window_test;

bool override_redirect(Display* d, ::Window xid) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, xid, &attributes);
    return attributes.override_redirect;
}

// Plays a window manager that has iconified or maximised the window.
void set_wm_state(Display* d, ::Window xid, bool iconic, bool maximized) {
    if (iconic) {
        const Atom wm_state = XInternAtom(d, "WM_STATE", False);
        // State 3 is IconicState, and None stands for no icon window. Xlib takes format 32 data as
        // an array of long, also where long has 64 bits, so the elements must not become int.
        const long state[2] = {3, None};
        XChangeProperty(d, xid, wm_state, wm_state, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
    }
    if (maximized) {
        const long atoms[2] = {
            static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
            static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False))};
        XChangeProperty(d, xid, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(atoms), 2);
    }
    XSync(d, False);
}

TEST_F(WindowModes, OrdinaryWindowOpensAtTheDefaultRectangleWithItsTitleAndAGlContext) {
    set_graphics_mode(mode_window);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    EXPECT_EQ(host_state.current_graphics_mode, mode_window);
    // The default is 640 by 480 at 50, 50, so right and bottom are 50 + 640 = 690 and 50 + 480 =
    // 530. The outer rectangle is expected to be the same, with no frame around it.
    EXPECT_EQ(server_rect(host_xid()), (platform::rect{50, 50, 690, 530}));
    platform::rect outer{};
    ASSERT_TRUE(platform::outer_rect(host_state.graphics_window, outer));
    EXPECT_EQ(outer, (platform::rect{50, 50, 690, 530}));
    EXPECT_EQ(zf_test::title_of(observer, host_xid()), "BOINC Application");
    EXPECT_FALSE(override_redirect(observer, host_xid()));
    EXPECT_NE(library_state.task_window.window_dc, nullptr);
    EXPECT_NE(library_state.task_window.gl_context, nullptr);
    // Once from WM_CREATE without a context, once at the end with it current.
    EXPECT_EQ(scene_calls.init_with_context, (std::vector<bool>{false, true}));
    EXPECT_GE(cursor_count(), 0);
    EXPECT_TRUE(pump_until([] { return scene_calls.frames >= 2; }));
}

// The GLX attributes of a window's visual that the pixel format names.
struct visual_format {
    int rgba, double_buffered, colour_bits, depth_bits, stencil_bits, accum_bits;
    bool operator==(const visual_format& o) const {
        return std::tie(rgba, double_buffered, colour_bits, depth_bits, stencil_bits, accum_bits) ==
               std::tie(o.rgba, o.double_buffered, o.colour_bits, o.depth_bits, o.stencil_bits,
                        o.accum_bits);
    }
};

std::ostream& operator<<(std::ostream& out, const visual_format& f) {
    return out << "RGBA " << f.rgba << ", double-buffered " << f.double_buffered << ", colour "
               << f.colour_bits << " bits, depth " << f.depth_bits << ", stencil " << f.stencil_bits
               << ", accumulation " << f.accum_bits;
}

// Finds the format from the server's side: the window's visual gives an id, the id selects an
// XVisualInfo, and GLX is asked about that. It needs no access to the host's own GL context.
visual_format format_of(Display* d, ::Window xid) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, xid, &attributes);
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &wanted, &count);
    visual_format f{};
    // The fields are still zero here, so a failed lookup shows up as a mismatch in the caller's
    // comparison, and glXGetConfig is not handed a null visual.
    if (!info) return f;
    glXGetConfig(d, info, GLX_RGBA, &f.rgba);
    glXGetConfig(d, info, GLX_DOUBLEBUFFER, &f.double_buffered);
    glXGetConfig(d, info, GLX_BUFFER_SIZE, &f.colour_bits);
    glXGetConfig(d, info, GLX_DEPTH_SIZE, &f.depth_bits);
    glXGetConfig(d, info, GLX_STENCIL_SIZE, &f.stencil_bits);
    glXGetConfig(d, info, GLX_ACCUM_RED_SIZE, &f.accum_bits);
    XFree(info);
    return f;
}

// Xvfb's Mesa offers depth buffers of 16, 24 and 32 bits, with and without
// stencil and accumulation: the software renderer draws a 24-bit one about a
// third cheaper than a 16-bit one, and a window takes it.
TEST_F(WindowModes, WindowsDrawInTheCheapestVisualOfThePixelFormat) {
    for (const graphics_mode mode : {mode_window, mode_fullscreen}) {
        set_graphics_mode(mode);
        ASSERT_NE(host_xid(), static_cast<::Window>(None));
        EXPECT_EQ(format_of(observer, host_xid()), (visual_format{1, 1, 32, 24, 0, 0}))
            << graphics_mode_tags[mode];
    }
}

struct rect_case {
    const char* name;
    graphics_mode via_mode;  // the mode visited between the two ordinary windows
    bool move_first;         // the user moved and resized the first window
    bool iconic;             // a window manager had iconified it
    bool maximized;          // or maximised it
    platform::rect expected;
};

class SavedWindowRect : public window_test, public ::testing::WithParamInterface<rect_case> {};

TEST_P(SavedWindowRect, NextOrdinaryWindowOpensWhereTheLastOneWasLeft) {
    const rect_case& c = GetParam();
    set_graphics_mode(mode_window);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    // Position 120, 90 with size 300 by 200 gives the rectangle 120, 90, 420, 290 that the moved
    // cases expect.
    if (c.move_first) XMoveResizeWindow(observer, host_xid(), 120, 90, 300, 200);
    // The move was requested first on the same connection, so the server handles it before the
    // window-manager state. settle() then lets the host see both; without it the switch below
    // could go by the old rectangle.
    set_wm_state(observer, host_xid(), c.iconic, c.maximized);
    settle();
    // The server's size and state changes reach the window procedure as WM_SIZE.
    if (c.move_first) {
        EXPECT_NE(std::find(scene_calls.resizes.begin(), scene_calls.resizes.end(),
                            std::make_pair(300, 200)),
                  scene_calls.resizes.end());
    }
    EXPECT_EQ(host_state.window_visible, !c.iconic);
    // The rectangle has to outlive the mode in between. mode_blankscreen then opens an ordinary
    // window as well, so the check also shows that mode_window and mode_blankscreen share one
    // saved position.
    set_graphics_mode(c.via_mode);
    set_graphics_mode(mode_blankscreen);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    EXPECT_EQ(server_rect(host_xid()), c.expected);
    EXPECT_EQ(host_state.saved_window_rect, c.expected);
}

// The minimised and maximised cases also move the window first, yet expect the default rectangle:
// a window left in one of these states does not pass on its geometry.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedWindowRect,
    ::testing::Values(
        rect_case{"MovedThenHidden", mode_hide_graphics, true, false, false, {120, 90, 420, 290}},
        rect_case{"MovedThenFullScreen", mode_fullscreen, true, false, false, {120, 90, 420, 290}},
        rect_case{
            "MinimisedGivesDefault", mode_hide_graphics, true, true, false, {50, 50, 690, 530}},
        rect_case{
            "MaximisedGivesDefault", mode_hide_graphics, true, false, true, {50, 50, 690, 530}},
        rect_case{
            "UntouchedStaysDefault", mode_fullscreen, false, false, false, {50, 50, 690, 530}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowModes, SwitchToTheModeInForceChangesNothing) {
    set_graphics_mode(mode_window);
    const platform::window_handle first = host_state.graphics_window;
    const ::Window xid = host_xid();
    const int count = cursor_count();
    // Creating a window runs the scene's init twice, so an unchanged count shows that no window
    // was made anew. For the same reason two windows in the next test give 4 calls.
    const std::size_t inits = scene_calls.init_with_context.size();
    set_graphics_mode(mode_window);
    EXPECT_EQ(host_state.graphics_window, first);
    EXPECT_EQ(host_xid(), xid);
    EXPECT_EQ(cursor_count(), count);
    EXPECT_EQ(scene_calls.init_with_context.size(), inits);
}

TEST_F(WindowModes, EveryChangeMakesANewWindowEvenBetweenLookAlikeModes) {
    set_graphics_mode(mode_window);
    const ::Window first = host_xid();
    set_graphics_mode(mode_blankscreen);
    EXPECT_NE(host_xid(), first);
    EXPECT_EQ(scene_calls.init_with_context.size(), 4u);
    XWindowAttributes attributes{};
    XSync(observer, False);
    // XGetWindowAttributes returns 0 for a window that no longer exists.
    EXPECT_FALSE(XGetWindowAttributes(observer, first, &attributes)) << "old window still exists";
}

TEST_F(WindowModes, ManySwitchesKeepABoundedNumberOfWindowRecords) {
    for (int i = 0; i < 60; ++i) {
        // Even steps open a window and odd ones hide it, so 60 steps create 30 windows. The limit
        // of 20 records can hold only if records of destroyed windows are given up along the way;
        // the short pump lets the host handle messages between switches.
        set_graphics_mode(i % 2 ? mode_hide_graphics : mode_blankscreen);
        pump_for(0.005);
    }
    EXPECT_LE(platform::x11_window_records(), 20u);
}

TEST_F(WindowModes, FullScreenCoversTheScreenOnTopWithFocusAndHidesTheCursor) {
    set_graphics_mode(mode_window);
    set_graphics_mode(mode_fullscreen);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    settle();
    const int screen = DefaultScreen(observer);
    EXPECT_EQ(server_rect(host_xid()), (platform::rect{0, 0, DisplayWidth(observer, screen),
                                                       DisplayHeight(observer, screen)}));
    // Override-redirect takes the window out of a window manager's hands, so the focus checked
    // below cannot be left to one.
    EXPECT_TRUE(override_redirect(observer, host_xid()));
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(observer, &focus, &revert);
    EXPECT_EQ(focus, host_xid());
    EXPECT_LT(cursor_count(), 0);

    set_graphics_mode(mode_hide_graphics);
    EXPECT_LT(cursor_count(), 0) << "the cursor stays hidden until an ordinary window";
    set_graphics_mode(mode_window);
    EXPECT_GE(cursor_count(), 0);
}

TEST_F(WindowModes, MinimisedWindowDrawsNothingAndRestoringDrawsAgain) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(pump_until([] { return scene_calls.frames >= 1; }));
    // The events go straight to the window procedure, so the window on the server keeps its size.
    // Width and height are not set here, and the scene is expected to be told 0, 0.
    platform::window_event minimised = event_of(platform::window_event_type::resized);
    minimised.minimised = true;
    graphics_window_proc(host_state.graphics_window, minimised);
    EXPECT_FALSE(host_state.window_visible);
    EXPECT_EQ(scene_calls.resizes.back(), std::make_pair(0, 0));
    const int frames = scene_calls.frames;
    // The host's messages and timer keep running during this pump, and the frame count must still
    // stand still.
    pump_for(0.3);
    EXPECT_EQ(scene_calls.frames, frames);
    platform::window_event maximised = event_of(platform::window_event_type::resized);
    // A maximise also counts as a restore: the window becomes visible again and its new size, here
    // 1024 by 768, is passed on.
    maximised.maximised = true;
    maximised.width = 1024;
    maximised.height = 768;
    graphics_window_proc(host_state.graphics_window, maximised);
    EXPECT_TRUE(host_state.window_visible);
    EXPECT_EQ(scene_calls.resizes.back(), std::make_pair(1024, 768));
    EXPECT_TRUE(pump_until([&] { return scene_calls.frames > frames; }));
}

TEST_F(WindowModes, NamedStationAndDesktopOpenThereAndReleaseReturnsToTheInitialDisplay) {
    const std::string other = second_display();
    ZF_REQUIRE_REAL_PART(!other.empty(), "ZF_TEST_DISPLAY2 is not set");
    // The window station carries the X display name and the desktop carries the screen number,
    // here screen 1 of the second display.
    name_desktop(other, "1");
    set_graphics_mode(mode_fullscreen);
    ASSERT_EQ(host_state.current_graphics_mode, mode_fullscreen);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    EXPECT_EQ(platform::x11_display_name(host_state.graphics_window), other);
    EXPECT_EQ(platform::x11_screen(host_state.graphics_window), 1);
    // The observer is connected to the first display and cannot look up a window on another
    // server, so the check opens its own connection. It is closed here because TearDown closes
    // just the observer.
    Display* second = XOpenDisplay(other.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(server_rect(host_xid(), second), (platform::rect{0, 0, 800, 600}));
    XCloseDisplay(second);
    EXPECT_NE(library_state.initial_window_station, nullptr);
    EXPECT_EQ(platform::get_process_window_station(), library_state.opened_window_station);

    // The names stay: a switch to a mode without a window goes there too.
    set_graphics_mode(mode_hide_graphics);
    EXPECT_EQ(platform::get_thread_desktop(), library_state.opened_desktop);

    name_desktop("", "");
    // With both names empty the switch goes back to the initial station and desktop, and the
    // window opens on the fixture's display.
    set_graphics_mode(mode_window);
    EXPECT_EQ(platform::get_process_window_station(), library_state.initial_window_station);
    EXPECT_EQ(platform::get_thread_desktop(), library_state.initial_desktop);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    EXPECT_EQ(platform::x11_display_name(host_state.graphics_window), display_name);
}

// A window manager keys what it knows of a window by its id: the window after
// a switch on a named display must not come back under the id of the one just
// destroyed, as it does when the display's connection is closed and opened
// again in between (the server hands the freed client slot out once more).
TEST_F(WindowModes, WindowsOnANamedDisplayNeverRepeatTheLastOnesId) {
    // The test display is given by name, so the switches take the path for named stations although
    // the server is the same one.
    name_desktop(display_name, "0");
    set_graphics_mode(mode_window);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    // The station handle taken after the first switch must still be in force after the five that
    // follow, two of which leave no window open.
    const platform::window_station_handle station = platform::get_process_window_station();
    std::vector<::Window> ids{host_xid()};
    for (const graphics_mode next :
         {mode_hide_graphics, mode_window, mode_hide_graphics, mode_fullscreen, mode_blankscreen}) {
        set_graphics_mode(next);
        // A hidden mode has no window and adds nothing. The list ends with 4 ids, from the first
        // window and then mode_window, mode_fullscreen and mode_blankscreen, and neighbours are
        // compared.
        if (host_xid() != None) ids.push_back(host_xid());
    }
    EXPECT_EQ(platform::get_process_window_station(), station);
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]) << "window " << i;
}

struct unopenable_case {
    const char* name;
    const char* window_station;  // empty: the test display
    const char* desktop;
};

class UnopenableDesktop : public window_test,
                          public ::testing::WithParamInterface<unopenable_case> {};

TEST_P(UnopenableDesktop, GivesUnsupportedWithoutAWindowAndTheNextSwitchRecovers) {
    const unopenable_case& c = GetParam();
    // An ordinary window is open when the failing switch comes, so the null checks below show that
    // the old window and its GL context are gone even though no new one could be made.
    set_graphics_mode(mode_window);
    // An empty station selects the test display, which can be opened, so those cases fail on the
    // desktop alone.
    name_desktop(*c.window_station ? c.window_station : display_name, c.desktop);
    set_graphics_mode(mode_fullscreen);
    EXPECT_EQ(host_state.current_graphics_mode, mode_unsupported);
    EXPECT_EQ(host_state.graphics_window, nullptr);
    EXPECT_EQ(library_state.task_window.window_dc, nullptr);
    EXPECT_EQ(library_state.task_window.gl_context, nullptr);
    pump_for(0.1);  // ticks with no window draw nothing and crash nothing

    name_desktop("", "");
    set_graphics_mode(mode_window);
    EXPECT_EQ(host_state.current_graphics_mode, mode_window);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    EXPECT_EQ(platform::x11_display_name(host_state.graphics_window), display_name);
    EXPECT_EQ(platform::get_process_window_station(), library_state.initial_window_station);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnopenableDesktop,
                         ::testing::Values(unopenable_case{"NoSuchDisplay", ":87654", "0"},
                                           unopenable_case{"GarbageDisplay", "not a display", "0"},
                                           unopenable_case{"NoSuchScreen", "", "7"},
                                           unopenable_case{"ScreenNotANumber", "", "Default"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowModes,
       ClassCannotBeRegisteredTwiceNorUnregisteredWhileAWindowExistsNorWithoutItsInstance) {
    // The fixture had the class registered when the library loaded, so a second registration has
    // to fail.
    EXPECT_FALSE(register_window_class(*graphics_library()));
    set_graphics_mode(mode_window);
    ASSERT_NE(host_state.graphics_window, nullptr);
    const task_window_class* const registered = library_state.app_instance;
    // With a window still open the call returns true, but the class stays registered, as the
    // failing registration at the end shows. What does change is app_instance, which is cleared.
    EXPECT_TRUE(unregister_window_class());
    EXPECT_EQ(library_state.app_instance, nullptr) << "a failed unregistration clears the instance";
    set_graphics_mode(mode_hide_graphics);
    // No window stands in the way now, but app_instance is null, so the class still cannot be
    // removed.
    unregister_window_class();
    EXPECT_FALSE(register_window_class(*graphics_library()))
        << "without its instance the class stays registered, though no window is left";
    // library_state outlives the test, and the fixture loads the library once for each process, so
    // no later SetUp would bring the instance back.
    library_state.app_instance = registered;
}

}  // namespace
