// Painting black, GL contexts and buffer swaps.
#include <algorithm>

#include "platform/x11_state.h"

namespace platform {
namespace {

// The window, if it lives on a live connection.
window* drawable_window(window_handle handle) {
    window* w = live_window(handle);
    // A window can outlive its connection for a while; treating it as absent keeps the callers
    // from making GLX or drawing calls on a lost display.
    return w && !w->connection->lost ? w : nullptr;
}

gl_context* known_context(gl_context_handle handle) {
    for (const auto& c : x11().contexts) {
        if (c.get() == handle) return c.get();
    }
    return nullptr;
}

void unbind_current_context() {
    gl_context* current = x11().current_context;
    if (!current) return;
    // Released on the display the context was made on, which need not be that of the window the
    // caller has in hand.
    glXMakeCurrent(current->connection->display, None, nullptr);
    x11().current_context = nullptr;
}

}  // namespace

void paint_black(window_handle handle) {
    window* w = drawable_window(handle);
    if (!w) return;
    Display* d = w->connection->display;
    // Made at the first painting and kept with the window for later ones.
    if (!w->gc) w->gc = XCreateGC(d, w->xid, 0, nullptr);
    XSetForeground(d, w->gc, BlackPixel(d, w->screen));
    // A negative size would turn into a huge unsigned one, -1 into 4294967295, so it is held at 0.
    XFillRectangle(d, w->xid, w->gc, 0, 0, static_cast<unsigned>(std::max(w->width, 0)),
                   static_cast<unsigned>(std::max(w->height, 0)));
    XFlush(d);
}

bool has_gl_visual(window_handle handle) {
    const window* w = drawable_window(handle);
    return w && w->gl_visual;
}

gl_context_handle create_gl_context(window_handle handle) {
    window* w = drawable_window(handle);
    if (!w || !w->gl_visual) return nullptr;
    x_connection* c = w->connection.get();
    // GLX may report a failure as an X error instead of a null context, so both are checked, and a
    // context that came with an error is destroyed.
    x_error_trap trap(c->display);
    GLXContext glx = glXCreateContext(c->display, &w->visual, nullptr, True);
    if (trap.finish() != 0 || !glx) {
        if (glx) glXDestroyContext(c->display, glx);
        return nullptr;
    }
    auto context = std::make_unique<gl_context>();
    // Shares the connection, so the display stays open for glXDestroyContext even if the window
    // goes first.
    context->connection = w->connection;
    context->context = glx;
    x11().contexts.push_back(std::move(context));
    return x11().contexts.back().get();
}

bool make_current(window_handle target, gl_context_handle handle) {
    // Two nulls mean release; a single null fails the checks below.
    if (!target && !handle) {
        unbind_current_context();
        return true;
    }
    window* w = drawable_window(target);
    gl_context* context = known_context(handle);
    // A GLX context belongs to one display connection and cannot draw to a window of another.
    if (!w || !context || context->connection != w->connection) return false;
    x_connection* c = w->connection.get();
    x_error_trap trap(c->display);
    const Bool ok = glXMakeCurrent(c->display, w->xid, context->context);
    // On failure current_context keeps its earlier value.
    if (trap.finish() != 0 || !ok) return false;
    x11().current_context = context;
    return true;
}

bool delete_gl_context(gl_context_handle handle) {
    gl_context* context = known_context(handle);
    if (!context) return false;
    // Unbound before it is destroyed, so that current_context never points at a freed entry.
    if (x11().current_context == context) unbind_current_context();
    glXDestroyContext(context->connection->display, context->context);
    auto& contexts = x11().contexts;
    contexts.erase(std::find_if(contexts.begin(), contexts.end(),
                                [&](const auto& c) { return c.get() == context; }));
    return true;
}

bool swap_buffers(window_handle handle) {
    window* w = drawable_window(handle);
    if (!w) return false;
    glXSwapBuffers(w->connection->display, w->xid);
    // The swap itself may be what uncovers a lost server.
    return !w->connection->lost;
}

}  // namespace platform
