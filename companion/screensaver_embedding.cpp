#include "companion/screensaver_embedding.h"

#include "companion/companion_log.h"
#include "platform/x11_native.h"

// Xlib last: its macros break other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

void advertise_launch_command(platform::window_handle window, int argc, char** argv) {
    Display* display = platform::x11_display(window);
    const Window xid = platform::x11_window_id(window);
    if (!display || xid == 0 || argc < 1) return;
    XSetCommand(display, xid, argv, argc);
    XFlush(display);
}

namespace {

// The window's parent and root; false when the window no longer exists (the
// platform's error handler records the BadWindow and carries on).
bool query_parent(Display* display, Window xid, Window& parent, Window& root) {
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, xid, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    return true;
}

bool window_exists(Display* display, Window xid) {
    XWindowAttributes attributes{};
    return xid != 0 && XGetWindowAttributes(display, xid, &attributes);
}

void put_back(Display* display, Window xid, Window embedder) {
    companion_log("the window was taken out of the screensaver's window; putting it back");
    XReparentWindow(display, xid, embedder, 0, 0);
    XMapWindow(display, xid);
    XFlush(display);
}

// Override-redirect off and mapped on the root: the window manager takes it
// as it took it at the start, where the screensaver looks for it.
void become_ordinary(Display* display, Window xid) {
    companion_log("the screensaver keeps letting the window go; it is an ordinary window again");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = False;
    XChangeWindowAttributes(display, xid, CWOverrideRedirect, &attributes);
    XMapWindow(display, xid);
    XFlush(display);
}

// The window is override-redirect on the root: an embedder let it go, or a
// window manager took it out of the embedder's window after the embedder had
// taken it in (before this process saw it there).
embedding_end recover_from_root(Display* display, Window xid, embedding_watch& watch,
                                Window last_parent) {
    const Window embedder = watch.embedder != 0 ? watch.embedder : last_parent;
    if (embedder == 0) return embedding_end::none;
    if (!window_exists(display, embedder)) return embedding_end::embedder_gone;
    watch.embedder = embedder;
    if (watch.returns >= embedder_returns_at_most) {
        become_ordinary(display, xid);
    } else {
        ++watch.returns;
        put_back(display, xid, embedder);
    }
    return embedding_end::none;
}

}  // namespace

embedding_end keep_embedded(platform::window_handle window, embedding_watch& watch) {
    Display* display = platform::x11_display(window);
    const Window xid = platform::x11_window_id(window);
    if (!display || xid == 0) return embedding_end::none;
    const embedding_end gone =
        watch.embedder != 0 ? embedding_end::embedder_gone : embedding_end::none;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xid, &attributes)) return gone;
    // An ordinary window that no screensaver took in has nothing to keep: one
    // round trip a look rather than two.
    if (!attributes.override_redirect && watch.embedder == 0) return embedding_end::none;
    Window parent = 0;
    Window root = 0;
    if (!query_parent(display, xid, parent, root)) return gone;
    if (watch.embedder != 0 && !window_exists(display, watch.embedder)) return gone;
    if (!attributes.override_redirect) return embedding_end::none;
    if (parent == root)
        return recover_from_root(display, xid, watch, platform::x11_last_parent_not_root(window));
    watch.embedder = parent;
    if (attributes.map_state == IsUnmapped) {
        XMapWindow(display, xid);
        XFlush(display);
    }
    return embedding_end::none;
}
