// The graphics window on volunteers' desktops: the same cases under a bare X
// server, five framing window managers (Openbox, Metacity, IceWM, FVWM, pekwm) and
// XWayland, each desktop started for the case. The window manager's own requests (move and resize,
// minimise, restore, close) are sent as its pager or taskbar sends them,
// and the manager carries them out; input comes through XTest.
//
// Faults these catch: a window that grows by the frame at every mode cycle,
// a later window that maps up and left by its frame and jumps to its place,
// what one manager taught kept after another has replaced it,
// a size the user gave the window lost when it is minimised and restored,
// a full-screen window below a panel or without the keyboard focus, a
// minimised window that keeps drawing, a close button that does nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/graphics_host/window_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/real_part.h"
#include "tests/support/test_support.h"
#include "tests/support/x_windows.h"

// Xlib last: its macros (None, Bool, Always) break the headers above, and
// this comment keeps clang-format, which sorts only within a group, from
// moving it up.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using zf_test::desktop_kind;
using zf_test::query_foreign_windows;
using zf_test::title_of;
using zf_test::viewable;

struct desktop_case {
    desktop_kind kind;
    // Why the outer rectangle's place cannot be measured; null when it can.
    const char* unmeasurable_place;
    // Why the desktop cannot minimise a window; null when it can.
    const char* no_minimising;
    // Why no window can have the keyboard focus; null when one can.
    const char* no_keyboard;
};

const desktop_case desktops[] = {
    {desktop_kind::bare_xvfb, nullptr, "no window manager", nullptr},
    {desktop_kind::openbox, nullptr, nullptr, nullptr},
    {desktop_kind::metacity, nullptr, nullptr, nullptr},
    {desktop_kind::icewm, nullptr, nullptr, nullptr},
    {desktop_kind::fvwm, nullptr, nullptr, nullptr},
    {desktop_kind::pekwm, nullptr, nullptr, nullptr},
    // Weston 10's desktop shell has no minimised state, for X windows neither.
    // Its window manager gives X windows the focus that the Wayland keyboard
    // has, and the headless back-end has no keyboard: it sets the focus to None.
    // Weston 10.0.1 draws a frame around X windows (6 pixels, a 27-pixel title
    // bar) but publishes no _NET_FRAME_EXTENTS, and where a new window goes is
    // its own race: mostly where its shell puts every window, under load
    // sometimes with the frame's corner at the requested place. Neither the
    // program nor the test can see that frame, so only sizes are compared.
    {desktop_kind::xwayland_weston,
     "Weston 10 publishes no frame extents and places new X windows by its own timing",
     "Weston's desktop shell cannot minimise", "headless Weston has no keyboard"},
};

void PrintTo(const desktop_case& desktop, std::ostream* out) {
    *out << zf_test::desktop_name(desktop.kind);
}

std::string case_name(const ::testing::TestParamInfo<desktop_case>& info) {
    return zf_test::desktop_name(info.param.kind);
}

// The desktops of the table for which `reason_not` gives no reason.
std::vector<desktop_case> desktops_without(const char* desktop_case::*reason_not) {
    std::vector<desktop_case> chosen;
    for (const desktop_case& desktop : desktops) {
        if (!(desktop.*reason_not)) chosen.push_back(desktop);
    }
    return chosen;
}

std::vector<desktop_case> desktops_with(const char* desktop_case::*reason_not) {
    std::vector<desktop_case> chosen;
    for (const desktop_case& desktop : desktops) {
        if (desktop.*reason_not) chosen.push_back(desktop);
    }
    return chosen;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::vector<long> property_longs(Display* d, ::Window xid, const char* name, Atom type) {
    std::vector<long> values;
    query_foreign_windows(d, [&] {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, xid, atom(d, name), 0, 1024, False, type, &actual, &format,
                               &count, &remaining, &data) != Success ||
            !data) {
            return false;
        }
        if (format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
        return true;
    });
    return values;
}

bool manager_supports(Display* d, const char* feature) {
    const std::vector<long> supported =
        property_longs(d, DefaultRootWindow(d), "_NET_SUPPORTED", XA_ATOM);
    return std::find(supported.begin(), supported.end(), static_cast<long>(atom(d, feature))) !=
           supported.end();
}

// A message to the root window, as pagers and taskbars ask the window manager.
void ask_window_manager(Display* d, ::Window xid, const char* message, std::vector<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = atom(d, message);
    event.xclient.format = 32;
    data.resize(5, 0);
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[static_cast<std::size_t>(i)];
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(d, False);
}

constexpr long from_pager = 2;

enum moving { with_place, size_only };

// As the user moves or resizes a window: the request that a pager sends the
// manager, or where the manager takes none, a configure request of the
// window, which the manager carries out as its own.
void move_resize_through_manager(Display* d, ::Window xid, moving what, int x, int y, int width,
                                 int height) {
    constexpr long north_west = 1;
    constexpr long place = 0x3 << 8;
    constexpr long size = 0x3 << 10;
    if (manager_supports(d, "_NET_MOVERESIZE_WINDOW")) {
        const long flags =
            north_west | size | (what == with_place ? place : 0) | (from_pager << 12);
        ask_window_manager(d, xid, "_NET_MOVERESIZE_WINDOW", {flags, x, y, width, height});
    } else if (what == with_place) {
        XMoveResizeWindow(d, xid, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
    } else {
        XResizeWindow(d, xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    XSync(d, False);
}

// The window's parent and the root, through a trap: the window may be gone.
bool parent_of(Display* d, ::Window xid, ::Window& parent, ::Window& root) {
    return query_foreign_windows(d, [&] {
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, xid, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        return true;
    });
}

// The child of the root that holds the window: its frame, or itself; None
// when the window is gone.
::Window top_level_of(Display* d, ::Window xid) {
    for (;;) {
        ::Window root = None;
        ::Window parent = None;
        if (!parent_of(d, xid, parent, root)) return None;
        if (parent == root) return xid;
        xid = parent;
    }
}

// A manager's frame, in pixels on each side of the client area.
struct drawn_frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const drawn_frame& o) const {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const drawn_frame& f) {
    return out << "left " << f.left << ", right " << f.right << ", top " << f.top << ", bottom "
               << f.bottom;
}

// The client area's rectangle on the root, as the server places it.
platform::rect client_rect_seen(Display* d, ::Window xid) {
    const zf_test::root_rect client = zf_test::rect_on_root(d, xid);
    return platform::rect{client.left, client.top, client.right, client.bottom};
}

// The outer rectangle as the user sees it: the client area widened by the
// frame the manager draws, measured on the screen.
platform::rect outer_rect_around(Display* d, ::Window xid, const drawn_frame& frame) {
    const platform::rect client = client_rect_seen(d, xid);
    return platform::rect{client.left - frame.left, client.top - frame.top,
                          client.right + frame.right, client.bottom + frame.bottom};
}

// An X image of part of the root, freed with it.
struct root_shot {
    XImage* image = nullptr;
    int left = 0;
    int top = 0;
    root_shot(Display* d, int x, int y, int width, int height) : left(x), top(y) {
        image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
    }
    ~root_shot() {
        if (image) XDestroyImage(image);
    }
    root_shot(const root_shot&) = delete;
    root_shot& operator=(const root_shot&) = delete;
    unsigned long at(int x, int y) const { return XGetPixel(image, x - left, y - top); }
};

// How many pixels from (x, y) on, a step at a time, are the same on both
// shots; -1 when they run out of the shots before anything differs.
int unchanged_run(const root_shot& a, const root_shot& b, int x, int y, int step_x, int step_y) {
    int run = 0;
    for (;; ++run, x += step_x, y += step_y) {
        if (x < a.left || y < a.top || x >= a.left + a.image->width ||
            y >= a.top + a.image->height) {
            return -1;
        }
        if (a.at(x, y) != b.at(x, y)) return run;
    }
}

// The frame the desktop's manager draws around an ordinary window, measured
// once from the screen, with nothing of what the manager publishes nor of
// how the window tree holds the window: a probe window, placed as the
// program places its own, over a backdrop of the desktop's own type (which
// managers keep below every window), shot twice with the backdrop's colour
// changed in between. The frame's pixels stay; the backdrop and any shadow
// a compositor blends into it change. Each side is read along the middle of
// the client area's edge, away from rounded corners. On a desk of several
// monitors a manager may fit the backdrop to one of them (Openbox to the
// primary, pekwm to the first): the probe goes where the backdrop is.
bool measure_drawn_frame(Display* d, drawn_frame& out, std::string& why) {
    const int screen = DefaultScreen(d);
    const ::Window root = RootWindow(d, screen);
    const int screen_width = DisplayWidth(d, screen);
    const int screen_height = DisplayHeight(d, screen);
    // Colours no theme of these managers draws with, and the probe's own.
    const unsigned long backdrop_colours[] = {0x3c1e5a, 0x5a3c1e};
    XSetWindowAttributes attributes{};
    attributes.background_pixel = backdrop_colours[0];
    const ::Window backdrop = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(screen_width),
                                            static_cast<unsigned>(screen_height), 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const long desktop_type = static_cast<long>(atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP"));
    XChangeProperty(d, backdrop, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop_type), 1);
    XMapWindow(d, backdrop);
    XSync(d, False);
    // Shown, and fitted where the manager fits it: the same place twice in a row.
    zf_test::root_rect backdrop_area{0, 0, 0, 0};
    for (int look = 0, alike = 0; look < 40 && alike < 2; ++look) {
        usleep(50 * 1000);
        const zf_test::root_rect now = zf_test::rect_on_root(d, backdrop);
        const bool same = now.left == backdrop_area.left && now.top == backdrop_area.top &&
                          now.right == backdrop_area.right && now.bottom == backdrop_area.bottom;
        alike = viewable(d, backdrop) && same ? alike + 1 : 0;
        backdrop_area = now;
    }
    const int probe_x = backdrop_area.left + 200;
    const int probe_y = backdrop_area.top + 150;
    constexpr int probe_width = 320;
    constexpr int probe_height = 200;
    attributes.background_pixel = 0xff00ff;
    const ::Window probe =
        XCreateWindow(d, root, probe_x, probe_y, probe_width, probe_height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName(d, probe, "frame probe");
    XSizeHints place{};
    place.flags = USPosition | USSize | PWinGravity;
    place.x = probe_x;
    place.y = probe_y;
    place.width = probe_width;
    place.height = probe_height;
    place.win_gravity = NorthWestGravity;
    XSetWMNormalHints(d, probe, &place);
    XMapWindow(d, probe);
    XSync(d, False);

    const auto pause = [] { usleep(150 * 1000); };
    bool measured = false;
    why = "the probe window was never shown";
    drawn_frame last;
    bool have_last = false;
    for (int attempt = 0; attempt < 40 && !measured; ++attempt) {
        pause();
        if (!viewable(d, probe)) continue;
        const zf_test::root_rect client = zf_test::rect_on_root(d, probe);
        // Wide enough for any frame with room to spare, within the screen.
        constexpr int margin = 120;
        const int left = std::max(client.left - margin, 0);
        const int top = std::max(client.top - margin, 0);
        const int right = std::min(client.right + margin, screen_width);
        const int bottom = std::min(client.bottom + margin, screen_height);
        const root_shot before(d, left, top, right - left, bottom - top);
        const unsigned long next = backdrop_colours[(attempt + 1) % 2];
        XSetWindowBackground(d, backdrop, next);
        XClearWindow(d, backdrop);
        XSync(d, False);
        pause();  // a compositor repaints in its own time
        const root_shot after(d, left, top, right - left, bottom - top);
        if (!before.image || !after.image) {
            why = "the screen could not be read";
            continue;
        }
        const int middle_x = (client.left + client.right) / 2;
        const int middle_y = (client.top + client.bottom) / 2;
        const drawn_frame frame{unchanged_run(before, after, client.left - 1, middle_y, -1, 0),
                                unchanged_run(before, after, client.right, middle_y, 1, 0),
                                unchanged_run(before, after, middle_x, client.top - 1, 0, -1),
                                unchanged_run(before, after, middle_x, client.bottom, 0, 1)};
        if (frame.left < 0 || frame.right < 0 || frame.top < 0 || frame.bottom < 0) {
            why = "the backdrop's change never showed around the probe";
            have_last = false;
            continue;
        }
        // Twice alike: the manager has finished drawing the frame.
        measured = have_last && frame == last;
        last = frame;
        have_last = true;
    }
    XDestroyWindow(d, probe);
    XDestroyWindow(d, backdrop);
    XSync(d, False);
    out = last;
    return measured;
}

// What the user saw of each window at the root, move by move: from the
// server's own notices of the root's children, every rectangle a window was
// shown in, from its map on, in order. Its own connection, so that nothing
// else takes the notices.
class top_level_watch {
  public:
    explicit top_level_watch(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (!d_) return;
        XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
        XSync(d_, False);
    }
    ~top_level_watch() {
        if (d_) XCloseDisplay(d_);
    }
    top_level_watch(const top_level_watch&) = delete;
    top_level_watch& operator=(const top_level_watch&) = delete;

    bool watching() const { return d_ != nullptr; }

    // The rectangles, each change once, in which the window was shown so far.
    std::vector<platform::rect> shown(::Window top_level) {
        take_notices();
        return windows_[top_level].shown;
    }

  private:
    struct seen_window {
        platform::rect now{0, 0, 0, 0};
        bool mapped = false;
        std::vector<platform::rect> shown;
        void show() {
            if (mapped && (shown.empty() || !(shown.back() == now))) shown.push_back(now);
        }
    };

    static platform::rect rect_of(int x, int y, int width, int height, int border) {
        return platform::rect{x, y, x + width + 2 * border, y + height + 2 * border};
    }

    void take_notices() {
        XSync(d_, False);
        const ::Window root = DefaultRootWindow(d_);
        while (XPending(d_)) {
            XEvent event;
            XNextEvent(d_, &event);
            switch (event.type) {
                case CreateNotify: {
                    const XCreateWindowEvent& e = event.xcreatewindow;
                    if (e.parent != root) break;
                    windows_[e.window] = seen_window{};
                    windows_[e.window].now = rect_of(e.x, e.y, e.width, e.height, e.border_width);
                    break;
                }
                case ConfigureNotify: {
                    const XConfigureEvent& e = event.xconfigure;
                    seen_window& w = windows_[e.window];
                    w.now = rect_of(e.x, e.y, e.width, e.height, e.border_width);
                    w.show();
                    break;
                }
                case MapNotify:
                    windows_[event.xmap.window].mapped = true;
                    windows_[event.xmap.window].show();
                    break;
                case UnmapNotify:
                    windows_[event.xunmap.window].mapped = false;
                    break;
                case ReparentNotify:
                    // Taken into a frame: no longer shown at the root by itself.
                    if (event.xreparent.parent != root)
                        windows_[event.xreparent.window].mapped = false;
                    break;
                default:
                    break;
            }
        }
    }

    Display* d_;
    std::map<::Window, seen_window> windows_;
};

// The children of a window, bottom first; none when it is gone.
std::vector<::Window> children_of(Display* d, ::Window xid) {
    std::vector<::Window> found;
    query_foreign_windows(d, [&] {
        ::Window root = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, xid, &root, &parent, &children, &count)) return false;
        found.assign(children, children + count);
        if (children) XFree(children);
        return true;
    });
    return found;
}

// Position in the root's stacking order, bottom first; -1 when not a child of the root.
int stacking_position(Display* d, ::Window top_level) {
    const std::vector<::Window> children = children_of(d, DefaultRootWindow(d));
    const auto at = std::find(children.begin(), children.end(), top_level);
    return at == children.end() ? -1 : static_cast<int>(at - children.begin());
}

::Window focus_of(Display* d) {
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

// The mapped window with this title, anywhere in the tree (a manager
// reparents it into its frame); None when there is none.
::Window find_titled(Display* d, ::Window under, const std::string& title) {
    for (const ::Window child : children_of(d, under)) {
        if (viewable(d, child) && title_of(d, child) == title) return child;
        const ::Window found = find_titled(d, child, title);
        if (found != None) return found;
    }
    return None;
}

// The manager's close button: _NET_CLOSE_WINDOW where the manager takes it,
// otherwise WM_DELETE_WINDOW, which is what the button sends.
void close_through_manager(Display* d, ::Window xid) {
    if (manager_supports(d, "_NET_CLOSE_WINDOW")) {
        ask_window_manager(d, xid, "_NET_CLOSE_WINDOW", {CurrentTime, from_pager});
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = atom(d, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW"));
    XSendEvent(d, xid, False, NoEventMask, &event);
    XSync(d, False);
}

class DesktopWindowTest : public window_test, public ::testing::WithParamInterface<desktop_case> {
  protected:
    void SetUp() override {
        desktop = std::make_unique<zf_test::desktop_session>(GetParam().kind);
        ZF_REQUIRE_REAL_PART(!desktop->display().empty(),
                             std::string(zf_test::desktop_name(GetParam().kind)) +
                                 " cannot start here: " + desktop->failure());
        set_up_on(desktop->display());
        if (HasFatalFailure()) return;
        // Every switch moves to the desktop's display, as a named request does.
        name_desktop(desktop->display(), "0");
    }
    void TearDown() override {
        if (observer) window_test::TearDown();
        observer = nullptr;
        desktop.reset();
    }

    // Waits until the host's window is on the screen and the manager has placed it.
    // Under XWayland the map takes a round through Weston, which a loaded
    // machine may leave without the processor for seconds.
    bool wait_until_shown() {
        constexpr double generous_seconds = 15;
        const bool shown = pump_until(
            [&] {
                XSync(observer, False);
                return host_xid() != None && viewable(observer, host_xid());
            },
            generous_seconds);
        settle();
        return shown;
    }

    // The outer rectangle where the desktop lets it be measured, else the
    // client area's size, which the program keeps on every desktop.
    void expect_same_window(const platform::rect& seen, const platform::rect& expected) {
        if (!GetParam().unmeasurable_place) {
            EXPECT_EQ(seen, expected);
            return;
        }
        EXPECT_EQ(seen.right - seen.left, expected.right - expected.left) << "width";
        EXPECT_EQ(seen.bottom - seen.top, expected.bottom - expected.top) << "height";
    }

    bool pump_until_frames_grow(int frames, double seconds) {
        return pump_until([&] { return scene_calls.frames > frames; }, seconds);
    }

    std::unique_ptr<zf_test::desktop_session> desktop;
};

// Where the window lies, on the desktops that let it be measured, and its
// size alone (instantiated as SizesOnly) on those that do not.
class DesktopWindowPlaceTest : public DesktopWindowTest {
  protected:
    void SetUp() override {
        DesktopWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped() || GetParam().unmeasurable_place) return;
        std::string why;
        ASSERT_TRUE(measure_drawn_frame(observer, frame, why))
            << "the manager's frame could not be measured: " << why << " (last seen: " << frame
            << ")";
    }

    // Where the place cannot be measured the frame stays none: the client
    // area's size is what the program keeps there.
    platform::rect outer_rect_seen(::Window xid) const {
        return outer_rect_around(observer, xid, frame);
    }

    // Leaves the window for hidden and back, the way a client switches, and
    // returns the next ordinary window's outer rectangle.
    platform::rect cycle_modes(graphics_mode next_mode) {
        set_graphics_mode(mode_hide_graphics);
        set_graphics_mode(next_mode);
        EXPECT_TRUE(wait_until_shown());
        return outer_rect_seen(host_xid());
    }

    drawn_frame frame;
};

TEST_P(DesktopWindowPlaceTest, OuterRectangleStaysTheSameOverModeCycles) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    const platform::rect first = outer_rect_seen(host_xid());
    expect_same_window(first, default_window_rect);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        expect_same_window(cycle_modes(cycle == 2 ? mode_blankscreen : mode_window), first);
    }
}

TEST_P(DesktopWindowPlaceTest, WindowMovedAndResizedByTheManagerComesBackThere) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    const zf_test::root_rect before = zf_test::rect_on_root(observer, host_xid());
    ASSERT_FALSE(before.right - before.left == 500 && before.bottom - before.top == 300)
        << "the window already has the size asked for: the request would prove nothing";
    move_resize_through_manager(observer, host_xid(), with_place, 120, 90, 500, 300);
    // Done when the manager has carried out all of it, not at its first step:
    // a manager may resize and move in separate steps.
    const auto carried_out = [&] {
        XSync(observer, False);
        if (!host_state.graphics_window) return false;
        const zf_test::root_rect client = zf_test::rect_on_root(observer, host_xid());
        const platform::rect outer = outer_rect_seen(host_xid());
        const bool resized = client.right - client.left == 500 && client.bottom - client.top == 300;
        const bool moved = outer.left == 120 && outer.top == 90;
        return resized && (moved || GetParam().unmeasurable_place);
    };
    ASSERT_TRUE(pump_until(carried_out)) << "the manager did not move and resize the window: "
                                         << ::testing::PrintToString(outer_rect_seen(host_xid()));
    settle();
    const platform::rect moved = outer_rect_seen(host_xid());
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        expect_same_window(cycle_modes(cycle == 2 ? mode_blankscreen : mode_window), moved);
    }
}

// The first window teaches the program how the manager frames and places
// windows (some managers tell it only by what they do to one); every later
// window must show at its place, and in its size, from the moment it maps. A
// window shown up and left by its frame and moved back a moment later is a
// jump the user sees at every mode switch.
TEST_P(DesktopWindowPlaceTest, LaterWindowsShowAtTheirPlaceFromTheMomentTheyMap) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    const platform::rect first = outer_rect_seen(host_xid());
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        top_level_watch watch(desktop->display());
        ASSERT_TRUE(watch.watching());
        set_graphics_mode(mode_hide_graphics);
        set_graphics_mode(mode_window);
        ASSERT_TRUE(wait_until_shown());
        // Whatever the program asks once the window is mapped, the manager does in its own time.
        pump_for(0.5);
        settle();
        const ::Window top_level = top_level_of(observer, host_xid());
        const std::vector<platform::rect> shown = watch.shown(top_level);
        ASSERT_FALSE(shown.empty()) << "the window's top level was never seen mapped";
        // Each place, and each size, as often as it changed.
        std::vector<std::string> places;
        std::vector<std::string> sizes;
        for (const platform::rect& each : shown) {
            const std::string place =
                "(" + std::to_string(each.left) + ", " + std::to_string(each.top) + ")";
            const std::string size = std::to_string(each.right - each.left) + "x" +
                                     std::to_string(each.bottom - each.top);
            if (places.empty() || places.back() != place) places.push_back(place);
            if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
        }
        const auto listed = [](const std::vector<std::string>& items) {
            std::string text;
            for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
            return text;
        };
        // Weston places a new window by its own timing: there only the size counts.
        if (!GetParam().unmeasurable_place) {
            EXPECT_TRUE(places.size() == 1) << "the window's top level showed at " << listed(places)
                                            << ": it jumped on its way to its place";
        }
        EXPECT_TRUE(sizes.size() == 1) << "the window's top level showed in the sizes "
                                       << listed(sizes) << ": it was refitted after it was shown";
        expect_same_window(outer_rect_seen(host_xid()), first);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWindowPlaceTest,
                         ::testing::ValuesIn(desktops_without(&desktop_case::unmeasurable_place)),
                         case_name);
// The table says why these desktops hide the place; the sizes still count.
INSTANTIATE_TEST_SUITE_P(SizesOnly, DesktopWindowPlaceTest,
                         ::testing::ValuesIn(desktops_with(&desktop_case::unmeasurable_place)),
                         case_name);

// What the program learnt of one manager's ways must not outlive it: pekwm
// maps a window's client area, not its frame, at the place asked, and the
// program learns that from its first window. Once Openbox has replaced it
// while the program runs, the next window must show at its place, in
// Openbox's frame.
class DesktopManagerReplacedTest : public DesktopWindowPlaceTest {};

TEST_P(DesktopManagerReplacedTest, NextWindowIsPlacedAndFramedAsTheNewManagerDoes) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    const platform::rect first = outer_rect_seen(host_xid());
    expect_same_window(first, default_window_rect);
    set_graphics_mode(mode_hide_graphics);

    ASSERT_TRUE(desktop->replace_window_manager(desktop_kind::openbox)) << desktop->failure();
    std::string why;
    ASSERT_TRUE(measure_drawn_frame(observer, frame, why))
        << "Openbox's frame could not be measured: " << why;
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    pump_for(0.5);
    settle();
    SCOPED_TRACE("the first window under Openbox, which replaced pekwm");
    expect_same_window(outer_rect_seen(host_xid()), first);
}

INSTANTIATE_TEST_SUITE_P(PekwmThenOpenbox, DesktopManagerReplacedTest,
                         ::testing::Values(desktop_case{desktop_kind::pekwm, nullptr, nullptr,
                                                        nullptr}),
                         case_name);

class DesktopMinimiseTest : public DesktopWindowTest {};

TEST_P(DesktopMinimiseTest, MinimiseAndRestoreThroughTheManagerStopAndResumeDrawing) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    ASSERT_TRUE(pump_until_frames_grow(0, 3));
    constexpr long iconic_state = 3;
    ask_window_manager(observer, host_xid(), "WM_CHANGE_STATE", {iconic_state});
    ASSERT_TRUE(pump_until([] { return !host_state.window_visible; }))
        << "the manager did not minimise the window";
    ASSERT_FALSE(scene_calls.resizes.empty()) << "the scene was never told of a size";
    EXPECT_EQ(scene_calls.resizes.back(), std::make_pair(0, 0));
    pump_for(0.2);
    const int frames = scene_calls.frames;
    pump_for(0.4);
    EXPECT_EQ(scene_calls.frames, frames) << "a minimised window draws nothing";

    ask_window_manager(observer, host_xid(), "_NET_ACTIVE_WINDOW", {from_pager, CurrentTime});
    ASSERT_TRUE(pump_until([] { return host_state.window_visible; }))
        << "the manager did not restore the window";
    EXPECT_TRUE(pump_until_frames_grow(frames, 3));
}

// The program fits a new window's client area to the outer size it asks
// for, until it has seen the manager's frame; a size the user gives the
// window later is the user's, and outlasts minimise and restore (which map
// the window again, as it was first mapped).
TEST_P(DesktopMinimiseTest, SizeTheUserGaveOutlastsMinimiseAndRestore) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    constexpr int width = 500;
    constexpr int height = 300;
    const auto client_size = [&] {
        XSync(observer, False);
        const zf_test::root_rect client = zf_test::rect_on_root(observer, host_xid());
        return std::make_pair(client.right - client.left, client.bottom - client.top);
    };
    const std::pair<int, int> given{width, height};
    ASSERT_NE(client_size(), given)
        << "the window already has the size asked for: the request would prove nothing";
    move_resize_through_manager(observer, host_xid(), size_only, 0, 0, width, height);
    ASSERT_TRUE(pump_until([&] { return client_size() == given; }))
        << "the manager did not resize the window: it is "
        << ::testing::PrintToString(client_size());
    settle();

    constexpr long iconic_state = 3;
    ask_window_manager(observer, host_xid(), "WM_CHANGE_STATE", {iconic_state});
    ASSERT_TRUE(pump_until([] { return !host_state.window_visible; }))
        << "the manager did not minimise the window";
    ask_window_manager(observer, host_xid(), "_NET_ACTIVE_WINDOW", {from_pager, CurrentTime});
    ASSERT_TRUE(pump_until([] { return host_state.window_visible; }))
        << "the manager did not restore the window";
    // Whatever the program asks once the window is mapped, the manager does in its own time.
    pump_for(0.5);
    settle();
    EXPECT_EQ(client_size(), given) << "the size the user gave the window was lost on restoring it";
    ASSERT_FALSE(scene_calls.resizes.empty());
    EXPECT_EQ(scene_calls.resizes.back(), given) << "the scene was last told another size";
}

// Only the desktops that can minimise a window; the table says why the
// others cannot, and they have no such case at all.
INSTANTIATE_TEST_SUITE_P(Desktops, DesktopMinimiseTest,
                         ::testing::ValuesIn(desktops_without(&desktop_case::no_minimising)),
                         case_name);

TEST_P(DesktopWindowTest, TitleIsTheOneTheManagerShows) {
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    // The window tests' init data has no application name.
    EXPECT_EQ(title_of(observer, host_xid()), "BOINC Application");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(observer, host_xid(), atom(observer, "_NET_WM_NAME"), 0, 256, False,
                       atom(observer, "UTF8_STRING"), &type, &format, &count, &remaining, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), "BOINC Application");
    XFree(data);
    // A manager that shows another title says so in _NET_WM_VISIBLE_NAME.
    XGetWindowProperty(observer, host_xid(), atom(observer, "_NET_WM_VISIBLE_NAME"), 0, 256, False,
                       atom(observer, "UTF8_STRING"), &type, &format, &count, &remaining, &data);
    if (data) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), "BOINC Application");
        XFree(data);
    }
}

// How the user ends the screensaver.
struct activity {
    const char* name;
    void (*act)(Display*);
};

void press_a_key(Display* d) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_space), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_space), False, CurrentTime);
}

void move_the_mouse(Display* d) {
    XTestFakeMotionEvent(d, DefaultScreen(d), 520, 410, CurrentTime);
}

// A panel as desktops have one: a dock along the top, kept above other windows.
::Window make_panel(Display* d) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    const ::Window panel = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1024, 32, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const long dock = static_cast<long>(atom(d, "_NET_WM_WINDOW_TYPE_DOCK"));
    XChangeProperty(d, panel, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    const long above = static_cast<long>(atom(d, "_NET_WM_STATE_ABOVE"));
    XChangeProperty(d, panel, atom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    const long strut[12] = {0, 0, 32, 0, 0, 0, 0, 0, 0, 1023, 0, 0};
    XChangeProperty(d, panel, atom(d, "_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    XMapWindow(d, panel);
    return panel;
}

// Another program's window, which has the keyboard focus before full screen.
::Window make_focused_window(Display* d) {
    const ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 200, 150, 0, 0,
                                               WhitePixel(d, DefaultScreen(d)));
    XStoreName(d, other, "other program");
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(d, other, &hints);
    // Its place asked for, as the click below expects it: FVWM 2.7 places a
    // window that asks for none by its own policy.
    XSizeHints place{};
    place.flags = USPosition | USSize;
    place.x = 300;
    place.y = 300;
    place.width = 200;
    place.height = 150;
    XSetWMNormalHints(d, other, &place);
    XMapWindow(d, other);
    XSync(d, False);
    return other;
}

// As the user gives it: a click, which focuses the window under a manager,
// and directly where no manager runs.
void give_focus(Display* d, ::Window xid) {
    XTestFakeMotionEvent(d, DefaultScreen(d), 400, 375, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    if (!manager_supports(d, "_NET_ACTIVE_WINDOW"))
        XSetInputFocus(d, xid, RevertToParent, CurrentTime);
    XSync(d, False);
}

// Whether the keys go to the window: it has the focus, or the focus follows
// the pointer (PointerRoot, as XWayland leaves it) and the pointer is over it.
bool keys_reach(Display* d, ::Window xid) {
    const ::Window focus = focus_of(d);
    if (focus == xid) return true;
    if (focus != PointerRoot) return false;
    ::Window root = None;
    ::Window child = None;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &root_x, &root_y, &x, &y, &mask);
    return child != None && child == top_level_of(d, xid);
}

const activity activities[] = {{"Key", press_a_key}, {"Movement", move_the_mouse}};

TEST_P(DesktopWindowTest, FullScreenCoversEveryPanelWithFocusUntilAKeyOrAMovement) {
    const ::Window panel = make_panel(observer);
    const ::Window other = make_focused_window(observer);
    const char* no_keyboard = GetParam().no_keyboard;
    for (const activity& each : activities) {
        SCOPED_TRACE(each.name);
        if (no_keyboard && each.act == press_a_key) continue;
        // The other program holds the focus, as the user's last click gave it.
        ASSERT_TRUE(pump_until([&] {
            XSync(observer, False);
            return viewable(observer, other);
        }));
        settle();  // the manager's button grabs on its frame are in place
        bool focused = no_keyboard != nullptr;
        for (int click = 0; click < 3 && !focused; ++click) {
            give_focus(observer, other);
            focused = pump_until(
                [&] {
                    XSync(observer, False);
                    return focus_of(observer) == other;
                },
                1.0);
        }
        ASSERT_TRUE(focused) << "focus on " << focus_of(observer) << ", not " << other;
        XTestFakeMotionEvent(observer, DefaultScreen(observer), 500, 400, CurrentTime);
        settle();

        set_graphics_mode(mode_fullscreen);
        ASSERT_TRUE(wait_until_shown());
        ASSERT_TRUE(pump_until([&] {
            XSync(observer, False);
            return no_keyboard || keys_reach(observer, host_xid());
        })) << "the full-screen window has no keyboard focus: it is on "
            << focus_of(observer) << ", the window is " << host_xid();
        const int screen = DefaultScreen(observer);
        // The client area itself: any frame would leave it short of the screen.
        EXPECT_EQ(client_rect_seen(observer, host_xid()),
                  (platform::rect{0, 0, DisplayWidth(observer, screen),
                                  DisplayHeight(observer, screen)}));
        EXPECT_GT(stacking_position(observer, top_level_of(observer, host_xid())),
                  stacking_position(observer, top_level_of(observer, panel)))
            << "the panel is above the full-screen window";
        EXPECT_LT(cursor_count(), 0);

        each.act(observer);
        XSync(observer, False);
        ASSERT_TRUE(pump_until([] { return host_state.current_graphics_mode == mode_quit; }));
        settle();
        EXPECT_EQ(find_titled(observer, DefaultRootWindow(observer), "BOINC Application"),
                  static_cast<::Window>(None))
            << "something of the full-screen window is left";
        EXPECT_TRUE(pump_until([&] {
            XSync(observer, False);
            return no_keyboard || focus_of(observer) == other;
        })) << "the focus did not go back";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWindowTest, ::testing::ValuesIn(desktops), case_name);

// The real program's close button, run by hand and under client_sim.
class DesktopCloseTest : public ::testing::TestWithParam<desktop_case> {
  protected:
    void SetUp() override {
        desktop = std::make_unique<zf_test::desktop_session>(GetParam().kind);
        ZF_REQUIRE_REAL_PART(!desktop->display().empty(),
                             std::string(zf_test::desktop_name(GetParam().kind)) +
                                 " cannot start here: " + desktop->failure());
        observer = XOpenDisplay(desktop->display().c_str());
        ASSERT_NE(observer, nullptr);
        slot = dir.file("slot");
        mkdir(slot.c_str(), 0755);
    }
    void TearDown() override {
        if (observer) XCloseDisplay(observer);
    }

    ::Window wait_for_window(const std::string& title) {
        for (int i = 0; i < 200; ++i) {
            XSync(observer, False);
            const ::Window found = find_titled(observer, DefaultRootWindow(observer), title);
            if (found != None) return found;
            usleep(50 * 1000);
        }
        return None;
    }

    std::unique_ptr<zf_test::desktop_session> desktop;
    Display* observer = nullptr;
    zf_test::temp_dir dir;
    std::string slot;
};

TEST_P(DesktopCloseTest, CloseButtonEndsAStandaloneRunWithStatusZero) {
    zf_test::running_process program({zf_test::program_path()}, slot,
                                     zf_test::with_display(desktop->display()));
    const ::Window window = wait_for_window("BOINC Application");
    ASSERT_NE(window, static_cast<::Window>(None));
    close_through_manager(observer, window);
    ASSERT_TRUE(program.wait(10)) << "the close did not end the program";
    EXPECT_EQ(program.exit_status(), 0);
}

TEST_P(DesktopCloseTest, CloseButtonUnderAClientHidesAndTheReplySaysSo) {
    zf_test::running_process client(
        {zf_test::client_sim_path(), "--slot", slot, "--app-name", "zorvath_fold", "--window"},
        dir.path(), zf_test::with_display(desktop->display()));
    ASSERT_TRUE(client.wait_for_output("reply <mode_window/>", 20)) << client.output();
    const ::Window window = wait_for_window("zorvath_fold");
    ASSERT_NE(window, static_cast<::Window>(None));
    close_through_manager(observer, window);
    const auto hidden_after_window = [&] {
        const std::string out = client.output();
        return out.find("reply <mode_hide_graphics/>", out.find("reply <mode_window/>")) !=
               std::string::npos;
    };
    for (int i = 0; i < 200 && !hidden_after_window(); ++i) usleep(50 * 1000);
    ASSERT_TRUE(hidden_after_window()) << client.output();
    EXPECT_EQ(find_titled(observer, DefaultRootWindow(observer), "zorvath_fold"),
              static_cast<::Window>(None));
    EXPECT_FALSE(client.ended()) << "a close under a client only hides";
    client.write_input("quit\n");
    client.close_input();
    if (!client.wait(15)) client.stop();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopCloseTest, ::testing::ValuesIn(desktops), case_name);

// Desks with two monitors on one X screen (Xorg's dummy driver, the monitors
// made with RandR): the program's screen is the primary monitor, and screen
// coordinates start at its corner. Faults these catch: full screen over
// both monitors or on the other one, a window opened on the monitor that is
// not the main one, a window that the user moved to the other monitor
// coming back elsewhere, and a maximised one there giving its place to the
// next window.
struct desk_layout {
    const char* name;
    zf_test::monitor_layout monitors;
};

const desk_layout desk_layouts[] = {
    {"LeftPrimary", {{0, 0, 1024, 768, true}, {1024, 0, 1024, 768, false}}},
    {"RightPrimary", {{0, 0, 1024, 768, false}, {1024, 0, 1024, 768, true}}},
    {"RightPrimaryLower", {{0, 0, 1024, 1024, false}, {1024, 200, 1024, 768, true}}},
};

struct two_monitor_case {
    const desk_layout* layout;
    desktop_kind kind;
    // Why the desktop cannot show the program a maximised window; null when it can.
    const char* no_maximised_state;
};

std::vector<two_monitor_case> two_monitor_cases() {
    // Weston's XWayland cannot run on Xorg's screen; every X manager can.
    const desktop_kind kinds[] = {desktop_kind::bare_xvfb, desktop_kind::openbox,
                                  desktop_kind::metacity,  desktop_kind::icewm,
                                  desktop_kind::fvwm,      desktop_kind::pekwm};
    const auto no_maximised_state = [](desktop_kind kind) -> const char* {
        if (kind == desktop_kind::bare_xvfb) return "no window manager";
        // Measured: the window takes the monitor's size, and _NET_WM_STATE stays empty.
        if (kind == desktop_kind::fvwm) return "FVWM 2.7 maximises a window but never says so";
        return nullptr;
    };
    std::vector<two_monitor_case> cases;
    for (const desk_layout& layout : desk_layouts) {
        for (const desktop_kind kind : kinds) {
            cases.push_back({&layout, kind, no_maximised_state(kind)});
        }
    }
    return cases;
}

void PrintTo(const two_monitor_case& c, std::ostream* out) {
    *out << c.layout->name << " " << zf_test::desktop_name(c.kind);
}

std::string two_monitor_case_name(const ::testing::TestParamInfo<two_monitor_case>& info) {
    // The bare server is Xorg here, not Xvfb.
    const desktop_kind kind = info.param.kind;
    return std::string(info.param.layout->name) +
           (kind == desktop_kind::bare_xvfb ? "NoManager" : zf_test::desktop_name(kind));
}

platform::rect area_of(const zf_test::monitor_area& m) {
    return platform::rect{m.x, m.y, m.x + m.width, m.y + m.height};
}

platform::rect moved_by(const platform::rect& r, int x, int y) {
    return platform::rect{r.left + x, r.top + y, r.right + x, r.bottom + y};
}

bool lies_within(const platform::rect& inner, const platform::rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

platform::rect primary_of(const zf_test::monitor_layout& monitors) {
    for (const zf_test::monitor_area& m : monitors) {
        if (m.primary) return area_of(m);
    }
    return platform::rect{};
}

// The same monitors, the one that was not the main one made it.
zf_test::monitor_layout with_primary_swapped(zf_test::monitor_layout monitors) {
    for (zf_test::monitor_area& m : monitors) m.primary = !m.primary;
    return monitors;
}

class TwoMonitorDeskTest : public window_test,
                           public ::testing::WithParamInterface<two_monitor_case> {
  protected:
    void SetUp() override {
        const zf_test::monitor_layout& monitors = GetParam().layout->monitors;
        desktop = std::make_unique<zf_test::desktop_session>(GetParam().kind, monitors);
        ZF_REQUIRE_REAL_PART(!desktop->display().empty(),
                             "a two-monitor desk cannot start here: " + desktop->failure());
        for (const zf_test::monitor_area& m : monitors) {
            (m.primary ? primary : other) = area_of(m);
        }
        set_up_on(desktop->display());
        if (HasFatalFailure()) return;
        name_desktop(desktop->display(), "0");
        // The user works on the main monitor.
        XTestFakeMotionEvent(observer, DefaultScreen(observer), (primary.left + primary.right) / 2,
                             (primary.top + primary.bottom) / 2, CurrentTime);
        XSync(observer, False);
        if (GetParam().kind == desktop_kind::bare_xvfb) return;
        std::string why;
        ASSERT_TRUE(measure_drawn_frame(observer, frame, why))
            << "the manager's frame could not be measured: " << why;
    }
    void TearDown() override {
        if (observer) window_test::TearDown();
        observer = nullptr;
        desktop.reset();
    }

    bool wait_until_shown() {
        const bool shown = pump_until(
            [&] {
                XSync(observer, False);
                return host_xid() != None && viewable(observer, host_xid());
            },
            15);
        settle();
        return shown;
    }

    // Waits, within a few seconds, for the window's outer rectangle to be the
    // one expected (a manager places and sizes a window in its own time), and
    // gives the last one seen.
    platform::rect outer_once(const platform::rect& expected) {
        platform::rect seen{};
        pump_until([&] {
            XSync(observer, False);
            seen = outer_rect_around(observer, host_xid(), frame);
            return seen == expected;
        });
        return seen;
    }
    platform::rect client_once(const platform::rect& expected) {
        platform::rect seen{};
        pump_until([&] {
            XSync(observer, False);
            seen = client_rect_seen(observer, host_xid());
            return seen == expected;
        });
        return seen;
    }

    // The window's outer rectangle once the manager has stopped moving it
    // (seen twice alike, 200 ms apart): a manager may move windows when the
    // monitors change.
    platform::rect outer_once_still() {
        std::optional<platform::rect> before;
        platform::rect seen{};
        pump_until([&] {
            XSync(observer, False);
            seen = outer_rect_around(observer, host_xid(), frame);
            const bool still = before && *before == seen;
            before = seen;
            if (!still) pump_for(0.2);
            return still;
        });
        return seen;
    }

    platform::rect reopened(graphics_mode through) {
        set_graphics_mode(through);
        if (through != mode_hide_graphics) {
            EXPECT_TRUE(wait_until_shown());
        }
        set_graphics_mode(mode_window);
        EXPECT_TRUE(wait_until_shown());
        return outer_rect_around(observer, host_xid(), frame);
    }

    std::unique_ptr<zf_test::desktop_session> desktop;
    drawn_frame frame;
    platform::rect primary{};
    platform::rect other{};
};

TEST_P(TwoMonitorDeskTest, TheProgramsWindowsKeepToThePrimaryMonitorAndTheUsersPlaces) {
    const platform::rect default_place = moved_by(default_window_rect, primary.left, primary.top);
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(outer_once(default_place), default_place)
        << "the window does not open 50 pixels from the primary monitor's corner";
    // Where the pointer rests (Xorg keeps it off a monitor that has no output
    // of its own, so not always where SetUp asked), counted from the primary's corner.
    ::Window root = None;
    ::Window child = None;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned buttons = 0;
    XQueryPointer(observer, DefaultRootWindow(observer), &root, &child, &root_x, &root_y, &x, &y,
                  &buttons);
    EXPECT_EQ(host_state.creation_cursor_pos.x, root_x - primary.left);
    EXPECT_EQ(host_state.creation_cursor_pos.y, root_y - primary.top)
        << "the cursor is not counted from the primary monitor's corner";

    set_graphics_mode(mode_fullscreen);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(client_once(primary), primary) << "full screen is not the primary monitor";
    // Over one monitor of several, full screen still has the keyboard, and a key ends it.
    ASSERT_TRUE(pump_until([&] {
        XSync(observer, False);
        return keys_reach(observer, host_xid());
    })) << "the full-screen window has no keyboard focus";
    press_a_key(observer);
    XSync(observer, False);
    ASSERT_TRUE(pump_until([] { return host_state.current_graphics_mode == mode_quit; }))
        << "a key did not end full screen";
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(outer_rect_around(observer, host_xid(), frame), default_place)
        << "window, full screen, window did not come back to the same place";
    EXPECT_EQ(reopened(mode_blankscreen), default_place)
        << "the blank screen's window is not placed as the window's";

    // The user moves the window onto the other monitor.
    const platform::rect there{other.left + 100, other.top + 60, 0, 0};
    move_resize_through_manager(observer, host_xid(), with_place, there.left, there.top, 500, 300);
    const auto moved = [&] {
        XSync(observer, False);
        const platform::rect outer = outer_rect_around(observer, host_xid(), frame);
        return outer.left == there.left && outer.top == there.top;
    };
    ASSERT_TRUE(pump_until(moved))
        << "the window was not moved to the other monitor: "
        << ::testing::PrintToString(outer_rect_around(observer, host_xid(), frame));
    settle();
    const platform::rect user_place = outer_rect_around(observer, host_xid(), frame);
    EXPECT_EQ(reopened(mode_hide_graphics), user_place)
        << "the window moved to the other monitor did not come back there";
    EXPECT_EQ(reopened(mode_fullscreen), user_place)
        << "after full screen the window did not come back to the other monitor";

    if (GetParam().no_maximised_state) return;
    constexpr long add = 1;
    ask_window_manager(
        observer, host_xid(), "_NET_WM_STATE",
        {add, static_cast<long>(atom(observer, "_NET_WM_STATE_MAXIMIZED_VERT")),
         static_cast<long>(atom(observer, "_NET_WM_STATE_MAXIMIZED_HORZ")), from_pager});
    ASSERT_TRUE(pump_until([&] {
        return loaded_graphics_library()->is_maximised(host_state.graphics_window);
    })) << "the manager did not maximise the window";
    settle();
    EXPECT_EQ(reopened(mode_hide_graphics), default_place)
        << "a window maximised on the other monitor did not give the next one the default place";
}

// The companion, as the Manager starts it in a slot: where its window lies,
// client area only, once the window manager has placed it.
class companion_on_desk {
  public:
    companion_on_desk(const std::string& display, const std::vector<std::string>& arguments)
        : companion_(with_arguments(arguments), slot_with_init_data(slot_),
                     zf_test::with_display(display)) {}

    // The companion's client area, as soon as it shows as `wanted` says, else as last seen.
    template <class Wanted>
    std::optional<platform::rect> window_seen(Display* d, Wanted wanted) {
        std::optional<platform::rect> seen;
        for (int look = 0; look < 150; ++look) {
            XSync(d, False);
            const ::Window found = find_titled(d, DefaultRootWindow(d), "BOINC Application");
            if (found != None) {
                seen = client_rect_seen(d, found);
                if (wanted(*seen)) break;
            }
            usleep(100 * 1000);
        }
        return seen;
    }
    std::string log() const { return companion_.output(); }

    // The ordinary window once placed: seen twice alike, 200 ms apart, the
    // manager is done.
    std::optional<platform::rect> placed_window(Display* d) {
        std::optional<platform::rect> before;
        return window_seen(d, [&](const platform::rect& r) {
            const bool settled = before && *before == r;
            before = r;
            usleep(100 * 1000);
            return settled;
        });
    }

  private:
    // A slot as the client leaves it for a running task; the companion waits there for its state.
    static std::string slot_with_init_data(const zf_test::temp_dir& slot) {
        zf_test::write_file(slot.file("init_data.xml"), "<app_init_data>\n</app_init_data>\n");
        return slot.path();
    }
    static std::vector<std::string> with_arguments(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{ZF_COMPANION_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    zf_test::temp_dir slot_;
    zf_test::running_process companion_;
};

void expect_on(const platform::rect& monitor, const std::optional<platform::rect>& seen,
               const companion_on_desk& companion) {
    ASSERT_TRUE(seen) << "no window: " << companion.log();
    EXPECT_TRUE(lies_within(*seen, monitor))
        << "the companion's window " << ::testing::PrintToString(*seen)
        << " is not on the primary monitor " << ::testing::PrintToString(monitor);
}

TEST_P(TwoMonitorDeskTest, TheCompanionsWindowsAreOnThePrimaryMonitor) {
    {
        companion_on_desk companion(desktop->display(), {"--fullscreen"});
        const auto seen =
            companion.window_seen(observer, [&](const platform::rect& r) { return r == primary; });
        ASSERT_TRUE(seen) << "no full-screen window: " << companion.log();
        EXPECT_EQ(*seen, primary) << "the companion's full screen is not the primary monitor";
    }
    companion_on_desk companion(desktop->display(), {});
    expect_on(primary, companion.placed_window(observer), companion);
}

// The desk's monitors change while the program runs, as when a laptop is
// docked or another monitor is made the main one: the next window opens at
// the new primary monitor's corner, and so does a companion started then; a
// window open across a change stays where it is through full screen and
// back, and full screen covers the primary monitor that the desk has now.
TEST_P(TwoMonitorDeskTest, WindowsFollowTheMonitorsChangedWhileTheProgramRuns) {
    // The switches name no desktop, as in a standalone run: the program keeps
    // the one that DISPLAY names (the process's first: ctest runs each case
    // in a process of its own) for hours, and must still see its monitors change.
    name_desktop("", "");
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown())
        << "no window on the desktop that DISPLAY named first (an earlier case's, in a "
           "process that ran more than one?)";
    set_graphics_mode(mode_hide_graphics);

    const zf_test::monitor_layout& first = GetParam().layout->monitors;
    const zf_test::monitor_layout swapped = with_primary_swapped(first);
    ASSERT_TRUE(desktop->change_monitors(swapped)) << desktop->failure();
    const platform::rect new_primary = primary_of(swapped);
    {
        companion_on_desk companion(desktop->display(), {});
        expect_on(new_primary, companion.placed_window(observer), companion);
    }
    const platform::rect new_place =
        moved_by(default_window_rect, new_primary.left, new_primary.top);
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(outer_once(new_place), new_place)
        << "the next window did not open 50 pixels from the new primary monitor's corner";

    ASSERT_TRUE(desktop->change_monitors(first)) << desktop->failure();
    const platform::rect kept = outer_once_still();
    set_graphics_mode(mode_fullscreen);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(client_once(primary), primary) << "full screen is not the desk's primary monitor now";
    set_graphics_mode(mode_window);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(outer_once(kept), kept)
        << "the window open while the monitors changed did not come back to its place";
}

INSTANTIATE_TEST_SUITE_P(Desks, TwoMonitorDeskTest, ::testing::ValuesIn(two_monitor_cases()),
                         two_monitor_case_name);

}  // namespace
