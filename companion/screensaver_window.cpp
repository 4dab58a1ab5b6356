/*
 * Decides whether the companion may draw in the window that the environment names, and then keeps
 * its own window filling that one. The finder accepts an id only if the X server knows the window,
 * it is a child of the root and its _NET_WM_PID is this process's parent. The id and parent it
 * stores are what the repeated check later compares with the current state, so that check needs a
 * result of "found". Nothing is remembered here between calls: each look asks the server again,
 * repairs what has changed, or returns the reason to end.
 */
#include "companion/screensaver_window.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "companion/companion_log.h"
#include "companion/shown_text.h"
#include "platform/x11_native.h"

// Xlib last: its macros break other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// X resource ids have their top three bits clear.
constexpr unsigned long largest_window_id = 0x1FFFFFFFUL;
// Enough of a bad value to recognise it in the log.
constexpr std::size_t longest_value_logged = 40;

// XScreenSaver writes "0x%lX"; decimal is taken too. Nothing else: no sign,
// no blanks, no trailing text, no zero.
bool parse_window_id(const char* text, unsigned long& out) {
    if (!text || !*text) return false;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    if (!*digits) return false;
    // Every character is checked before strtoul() sees it, since strtoul() would itself accept
    // leading blanks, a sign or a second "0x". Letters count only after a hex prefix, so "1F" is
    // refused and "0x1F" gives 31.
    for (const char* p = digits; *p; ++p) {
        const bool digit = *p >= '0' && *p <= '9';
        const bool hex_letter = (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F');
        if (!digit && !(hex && hex_letter)) return false;
    }
    // strtoul() sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like a bad id.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > largest_window_id) return false;
    out = value;
    return true;
}

std::string shown_value(const char* text) {
    // strnlen() bounds the read as well as the copy; text must not be null.
    std::string value(text, strnlen(text, longest_value_logged));
    return printable_ascii(value);
}

// The process that XScreenSaver started in this window, as it names it; 0 when
// the window names none.
long window_process(Display* display, Window window) {
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Asks for a single 32-bit item of type CARDINAL. A property that is absent or of another type
    // still returns Success, so the type, format and count have to be checked as well.
    const int status = XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL,
                                          &type, &format, &items, &left, &data);
    long pid = 0;
    if (status == Success && type == XA_CARDINAL && format == 32 && items == 1 && data) {
        // Xlib hands over format 32 data as an array of long, even where long has 64 bits; reading
        // it as a 32-bit type would be wrong on some byte orders.
        pid = reinterpret_cast<const long*>(data)[0];
    }
    // Outside the check above, because Xlib can allocate a buffer even when the property does not
    // pass it.
    if (data) XFree(data);
    return pid;
}

// The root itself does not pass, as its parent is None. A failed query also counts as not
// top-level.
bool is_top_level(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    return parent == root;
}

// Costs a round trip, and the answer holds only for that moment: the window can vanish right
// after, so later requests must still cope with a missing one.
bool window_exists(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

// Where the companion's window stands among the screensaver window's children.
struct place_in_saver {
    bool inside = false;
    bool on_top = false;
};

// False means that the saver's window could not be queried, not that own is absent from it;
// absence is reported as true with inside left false. The children pointer may be null when count
// is 0, so the last entry is read only after count is tested.
bool find_place(Display* display, Window saver, Window own, place_in_saver& out) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, saver, &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == own) out.inside = true;
    }
    // XQueryTree lists children from the bottom of the stack to the top.
    out.on_top = count > 0 && children[count - 1] == own;
    if (children) XFree(children);
    return true;
}

}  // namespace

screensaver_window_finding find_screensaver_window(screensaver_window& out) {
    // Cleared first, so that every result except "found" leaves window and launcher at 0.
    out = screensaver_window{};
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    if (!named || !*named) return screensaver_window_finding::none;
    unsigned long id = 0;
    if (!parse_window_id(named, id)) {
        companion_log("XSCREENSAVER_WINDOW \"%s\" is no window id; opening a window of its own",
                      shown_value(named).c_str());
        return screensaver_window_finding::none;
    }
    Display* display = platform::x11_desktop_display();
    // Without a server no window opens either, which says so itself.
    if (!display) return screensaver_window_finding::none;
    // Existence is tested before ownership: the checks below also fail for a destroyed window, and
    // would report "none" where the answer is "gone".
    if (!window_exists(display, id)) {
        companion_log("the screensaver's window 0x%lx does not exist", id);
        return screensaver_window_finding::gone;
    }
    const long launcher = static_cast<long>(getppid());
    if (!is_top_level(display, id) || window_process(display, id) != launcher) {
        companion_log(
            "window 0x%lx is not a screensaver's window for the program that started the "
            "companion; opening a window of its own",
            id);
        return screensaver_window_finding::none;
    }
    out.window = id;
    out.launcher = launcher;
    return screensaver_window_finding::found;
}

bool screensaver_window_exists(const screensaver_window& saver) {
    Display* display = platform::x11_desktop_display();
    // Window 0 stands for a companion in a window of its own and gives false without asking the
    // server.
    return display && saver.window != 0 && window_exists(display, saver.window);
}

screensaver_end keep_filling_screensaver_window(platform::window_handle window,
                                                const screensaver_window& saver) {
    // XScreenSaver ends a hack with SIGTERM and leaves the hack's children be.
    if (static_cast<long>(getppid()) != saver.launcher) return screensaver_end::launcher_gone;
    Display* display = platform::x11_display(window);
    const Window own = platform::x11_window_id(window);
    // A lost server ends the companion through its window's procedure.
    if (!display || own == 0) return screensaver_end::none;
    XWindowAttributes saver_attributes{};
    place_in_saver place;
    // Both calls query the saver's window, so a failure of either is taken as the end of that
    // window.
    if (!XGetWindowAttributes(display, saver.window, &saver_attributes) ||
        !find_place(display, saver.window, own, place)) {
        return screensaver_end::window_gone;
    }
    if (!place.inside) {
        // Missing from the children can mean destroyed or moved elsewhere; only a window that
        // still exists can be put back.
        if (!window_exists(display, own)) return screensaver_end::own_window_gone;
        companion_log("the window was taken out of the screensaver's window; putting it back");
        XReparentWindow(display, own, saver.window, 0, 0);
        // Reparenting does not map a window that was unmapped, so it is mapped here, and raised
        // above its siblings in the same call.
        XMapRaised(display, own);
    } else if (!place.on_top) {
        XRaiseWindow(display, own);
    }
    platform::rect client{};
    platform::client_rect(window, client);
    // The client rectangle's right and bottom serve as its width and height. If the saver's window
    // is 1920 by 1080 and the client area 1280 by 1024, a resize is sent; when they agree, no
    // request is made.
    if (client.right != saver_attributes.width || client.bottom != saver_attributes.height) {
        XResizeWindow(display, own, static_cast<unsigned>(saver_attributes.width),
                      static_cast<unsigned>(saver_attributes.height));
    }
    // Xlib buffers these requests; without the flush they could wait until something else talks to
    // the server.
    XFlush(display);
    return screensaver_end::none;
}

// The texts are string literals, so the caller frees nothing, and "none" gives an empty string
// rather than null.
const char* screensaver_end_text(screensaver_end end) {
    switch (end) {
        case screensaver_end::launcher_gone:
            return "the screensaver that started it has ended";
        case screensaver_end::window_gone:
            return "the screensaver's window is gone";
        case screensaver_end::own_window_gone:
            return "its window in the screensaver's window is gone";
        case screensaver_end::none:
            break;
    }
    return "";
}
