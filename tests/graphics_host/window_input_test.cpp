// Input to the graphics window through the real X server: keys and the mouse
// reach the scene in window and blank-screen modes, and the first sign of a
// user ends a full-screen display. Input is injected with XTest.
#include "tests/graphics_host/window_fixture.h"

// Xlib last: its macros (None, Bool, Always) break the headers above, and
// this comment keeps clang-format, which sorts only within a group, from
// moving it up.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using WindowInput = window_test;

// XTest works on keycodes, so the key symbol is looked up in the server's keyboard map. The last
// argument is a delay in milliseconds; CurrentTime is 0, hence no delay. Xlib buffers the request,
// so a caller must follow with XSync or settle() before it can count on an effect.
void fake_key(Display* d, KeySym sym, bool press) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), press ? True : False, CurrentTime);
}

// XTest moves the pointer only within the screen it is on, and another test
// may have left it on the display's second screen: a warp brings it back.
void fake_motion(Display* d, int x, int y) {
    ::Window root = None, child = None;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned mask = 0;
    const ::Window screen_root = RootWindow(d, DefaultScreen(d));
    if (!XQueryPointer(d, screen_root, &root, &child, &root_x, &root_y, &window_x, &window_y,
                       &mask)) {
        XWarpPointer(d, None, screen_root, 0, 0, 0, 0, x, y);
    }
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
}

struct activity_case {
    const char* name;
    void (*act)(Display*);
    // Input before the full-screen window exists, if any.
    void (*before)(Display*) = nullptr;
};

class FullScreenExit : public window_test, public ::testing::WithParamInterface<activity_case> {};

TEST_P(FullScreenExit, FirstActivityEndsTheDisplayAndTheSceneGetsNothing) {
    // The earlier input goes in while no window exists, so a key it presses is already down when
    // the full-screen window opens. The pointer is then parked at 300, 200, and settle() lets the
    // server finish before the switch records that position.
    if (GetParam().before) GetParam().before(observer);
    fake_motion(observer, 300, 200);
    settle();
    set_graphics_mode(mode_fullscreen);
    ASSERT_NE(host_xid(), static_cast<::Window>(None));
    EXPECT_EQ(host_state.creation_cursor_pos.x, 300);
    EXPECT_EQ(host_state.creation_cursor_pos.y, 200);
    // Events that the new window itself causes are handled here. The assertion after it shows that
    // they do not count as activity, so the later mode change can be put down to act().
    settle();
    ASSERT_EQ(host_state.current_graphics_mode, mode_fullscreen);

    GetParam().act(observer);
    XSync(observer, False);
    EXPECT_TRUE(pump_until([] { return host_state.current_graphics_mode == mode_quit; }));
    EXPECT_EQ(host_state.graphics_window, nullptr);
    pump_for(0.1);  // whatever followed the activity goes nowhere
    EXPECT_TRUE(scene_calls.keys.empty());
    EXPECT_TRUE(scene_calls.moves.empty());
    EXPECT_TRUE(scene_calls.buttons.empty());
    EXPECT_LT(cursor_count(), 0);
}

// Keys and buttons that a case leaves down, such as the space bar in KeyPress or button 1 in
// LeftButton, are let go by release_everything() in TearDown. The motion cases start from the
// parked pointer at 300, 200, so 301, 200 and 300, 199 are one pixel away on one axis.
INSTANTIATE_TEST_SUITE_P(
    Activities, FullScreenExit,
    ::testing::Values(
        activity_case{"KeyPress", [](Display* d) { fake_key(d, XK_space, true); }},
        activity_case{"KeyPressAndRelease",
                      [](Display* d) {
                          fake_key(d, XK_a, true);
                          fake_key(d, XK_a, false);
                      }},
        activity_case{"ReleaseOfAKeyPressedBefore", [](Display* d) { fake_key(d, XK_b, false); },
                      [](Display* d) { fake_key(d, XK_b, true); }},
        activity_case{"LeftButton", [](Display* d) { XTestFakeButtonEvent(d, 1, True, 0); }},
        activity_case{"MiddleButton", [](Display* d) { XTestFakeButtonEvent(d, 2, True, 0); }},
        activity_case{"RightButtonRelease",
                      [](Display* d) {
                          XTestFakeButtonEvent(d, 3, True, 0);
                          XTestFakeButtonEvent(d, 3, False, 0);
                      }},
        activity_case{"OnePixelRight", [](Display* d) { fake_motion(d, 301, 200); }},
        activity_case{"OnePixelUp", [](Display* d) { fake_motion(d, 300, 199); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowInput, InFullScreenAMoveAtTheCreationPointTheWheelAndSystemKeysDoNotEndIt) {
    fake_motion(observer, 300, 200);
    settle();
    set_graphics_mode(mode_fullscreen);
    settle();
    // The event is given straight to the window procedure with just its type set. The pointer
    // still stands at 300, 200, the point noted at creation, which is what separates this move
    // from the one-pixel moves that end the display.
    graphics_window_proc(host_state.graphics_window,
                         event_of(platform::window_event_type::pointer_moved));
    XTestFakeButtonEvent(observer, 4, True, 0);
    XTestFakeButtonEvent(observer, 4, False, 0);
    fake_key(observer, XK_F10, true);  // a system key
    fake_key(observer, XK_F10, false);
    settle();
    EXPECT_EQ(host_state.current_graphics_mode, mode_fullscreen);
    EXPECT_NE(host_state.graphics_window, nullptr);
}

class SceneInput : public window_test, public ::testing::WithParamInterface<graphics_mode> {};

TEST_P(SceneInput, KeysReachTheSceneWithWindowsKeyData) {
    set_graphics_mode(GetParam());
    settle();
    const KeySym keys[] = {XK_Shift_L, XK_F1, XK_a, XK_b, XK_Left};
    // Windows virtual-key codes in the order of keys, so the two arrays must stay in step. Letters
    // use the upper-case code (A is 65) although the symbol is lower-case, and the left Shift key
    // is expected under the general Shift code, 16.
    const int expected_vk[] = {16, 112, 65, 66, 37};
    for (KeySym sym : keys) {
        fake_key(observer, sym, true);
        fake_key(observer, sym, false);
    }
    XSync(observer, False);
    // Five keys with a press and a release each make 10 calls, so key i has its press at index 2 *
    // i and its release at 2 * i + 1.
    ASSERT_TRUE(pump_until([] { return scene_calls.keys.size() >= 10; }));
    for (std::size_t i = 0; i < 5; ++i) {
        // X keycodes lie 8 above the keyboard's scan codes.
        const int scan_code = XKeysymToKeycode(observer, keys[i]) - 8;
        const key_call& press = scene_calls.keys[2 * i];
        const key_call& release = scene_calls.keys[2 * i + 1];
        EXPECT_TRUE(press.press);
        EXPECT_EQ(press.key, expected_vk[i]);
        // The low bits hold the repeat count, 1, and the scan code starts at bit 16. If A has
        // keycode 38, its scan code is 30 (0x1E) and the press is 0x001E0001.
        EXPECT_EQ(static_cast<unsigned>(press.key_data), 1u | (scan_code << 16));
        EXPECT_FALSE(release.press);
        EXPECT_EQ(release.key, expected_vk[i]);
        // A release also sets bit 30, the key was down before, and bit 31, the key is going up:
        // 0xC01E0001 in the same example.
        EXPECT_EQ(static_cast<unsigned>(release.key_data),
                  1u | (scan_code << 16) | (1u << 30) | (1u << 31));
    }
    EXPECT_EQ(host_state.current_graphics_mode, GetParam());
}

TEST_P(SceneInput, HeldKeyRepeatsWithTheRepeatBitAndReleasesOnce) {
    set_graphics_mode(GetParam());
    settle();
    fake_key(observer, XK_a, true);
    XSync(observer, False);
    // The server's own auto-repeat starts after about half a second.
    pump_for(1.2);
    fake_key(observer, XK_a, false);
    XSync(observer, False);
    ASSERT_TRUE(
        pump_until([] { return !scene_calls.keys.empty() && !scene_calls.keys.back().press; }));
    ASSERT_GE(scene_calls.keys.size(), 3u) << "no auto-repeat seen";
    EXPECT_FALSE(scene_calls.keys[0].key_data & (1 << 30));
    // Runs from the second call up to but not including the last: with 5 calls it checks 1, 2 and
    // 3, and 4 is the final release. By default X sends auto-repeat as pairs of release and press,
    // so a release in this range would mean that one of those got through to the scene.
    for (std::size_t i = 1; i + 1 < scene_calls.keys.size(); ++i) {
        EXPECT_TRUE(scene_calls.keys[i].press) << "a repeat must not be released in between";
        EXPECT_TRUE(scene_calls.keys[i].key_data & (1 << 30));
    }
}

TEST_P(SceneInput, PointerGoesToTheSceneInScreenCoordinatesWithItsButtons) {
    set_graphics_mode(GetParam());
    // Away from the screen's origin the two coordinate systems differ: a pointer at 260, 170 is at
    // 60, 20 from the corner of a window placed at 200, 150. The expected 260, 170 therefore
    // proves screen coordinates.
    XMoveWindow(observer, host_xid(), 200, 150);
    fake_motion(observer, 260, 170);
    settle();
    scene_calls.moves.clear();
    // The position is read when each message is handled, so each step settles first.
    XTestFakeButtonEvent(observer, 1, True, 0);
    settle();
    XTestFakeButtonEvent(observer, 3, True, 0);
    fake_motion(observer, 270, 180);
    settle();
    XTestFakeButtonEvent(observer, 3, False, 0);
    XTestFakeButtonEvent(observer, 1, False, 0);
    XSync(observer, False);
    // The order is left down, right down, right up, left up. X button 1 arrives as 0 and button 3
    // as 2, so entry 1 is the right press and entry 2 its release.
    ASSERT_TRUE(pump_until([] { return scene_calls.buttons.size() >= 4; }));
    ASSERT_FALSE(scene_calls.moves.empty());
    const pointer_move_call& move = scene_calls.moves.back();
    EXPECT_EQ(move.x, 270);
    EXPECT_EQ(move.y, 180);
    EXPECT_TRUE(move.left);
    EXPECT_FALSE(move.middle);
    EXPECT_TRUE(move.right);
    const pointer_button_call& first = scene_calls.buttons[0];
    EXPECT_EQ(first.x, 260);
    EXPECT_EQ(first.y, 170);
    EXPECT_EQ(first.which, 0);
    EXPECT_TRUE(first.down);
    EXPECT_EQ(scene_calls.buttons[1].which, 2);
    EXPECT_FALSE(scene_calls.buttons[2].down);
    EXPECT_EQ(host_state.current_graphics_mode, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, SceneInput,
                         ::testing::Values(static_cast<int>(mode_window),
                                           static_cast<int>(mode_blankscreen)),
                         [](const auto& info) {
                             return std::string(info.param == mode_window ? "Window" : "Blank");
                         });

TEST(DecodeMouseButton, MapsEachButtonEvent) {
    using platform::pointer_button;
    using platform::window_event_type;
    struct {
        const char* name;
        window_event_type type;
        pointer_button button;
        int which;
        bool down;
    } const cases[] = {
        {"LeftDown", window_event_type::button_down, pointer_button::left, 0, true},
        {"LeftUp", window_event_type::button_up, pointer_button::left, 0, false},
        {"MiddleDown", window_event_type::button_down, pointer_button::middle, 1, true},
        {"MiddleUp", window_event_type::button_up, pointer_button::middle, 1, false},
        {"RightDown", window_event_type::button_down, pointer_button::right, 2, true},
        {"RightUp", window_event_type::button_up, pointer_button::right, 2, false}};
    for (const auto& c : cases) {
        platform::window_event event = event_of(c.type);
        event.button = c.button;
        int which = -1;
        // Both outputs start at values that the case does not expect, so a decoder that returns
        // true without writing them fails.
        bool down = !c.down;
        EXPECT_TRUE(decode_mouse_button(event, which, down)) << c.name;
        EXPECT_EQ(which, c.which) << c.name;
        EXPECT_EQ(down, c.down) << c.name;
    }
}

void send_client_message(Display* d, ::Window xid, Atom type, long data0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    // With no event mask the server sends the event to the client that created the window,
    // whichever events that client selected.
    XSendEvent(d, xid, False, NoEventMask, &event);
    XSync(d, False);
}

TEST_F(WindowInput, CloseUnderACoreClientHidesTheWindow) {
    set_graphics_mode(mode_window);
    // A window manager asks for a close in this way: type WM_PROTOCOLS, with WM_DELETE_WINDOW as
    // the first data item.
    send_client_message(observer, host_xid(), XInternAtom(observer, "WM_PROTOCOLS", False),
                        static_cast<long>(XInternAtom(observer, "WM_DELETE_WINDOW", False)));
    EXPECT_TRUE(pump_until([] { return host_state.current_graphics_mode == mode_hide_graphics; }));
    EXPECT_EQ(host_state.graphics_window, nullptr);
}

TEST_F(WindowInput, RegisteredMessageBringsTheWindowToTheFront) {
    EXPECT_GE(set_foreground_message, 0xC000u);
    EXPECT_LE(set_foreground_message, 0xFFFFu);
    EXPECT_EQ(platform::register_window_message("BOINCSetForegroundWindow"),
              set_foreground_message);
    set_graphics_mode(mode_window);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from placing or restacking the cover, and 800 by
    // 600 from the origin hides the default window at 50, 50 to 690, 530.
    attributes.override_redirect = True;
    const ::Window cover =
        XCreateWindow(observer, DefaultRootWindow(observer), 0, 0, 800, 600, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(observer, cover);
    XSync(observer, False);
    auto topmost = [&] {
        ::Window root = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        // XQueryTree lists children from bottom to top, so the last one is topmost. The list
        // belongs to the caller and is released with XFree; with no children the result is None.
        XQueryTree(observer, DefaultRootWindow(observer), &root, &parent, &children, &count);
        const ::Window top = count ? children[count - 1] : None;
        if (children) XFree(children);
        return top;
    };
    ASSERT_EQ(topmost(), cover);
    send_client_message(observer, host_xid(),
                        XInternAtom(observer, "BOINCSetForegroundWindow", False), 0);
    settle();
    EXPECT_EQ(topmost(), host_xid());
    XDestroyWindow(observer, cover);
}

}  // namespace
