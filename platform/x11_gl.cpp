// Painting black, the GLX visual every window draws with,
// GL contexts and buffer swaps.
#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "platform/x11_state.h"

namespace platform {
namespace {

// What every window's visual is chosen for: the host's one pixel format, 32-bit
// colour with a 16-bit depth buffer.
constexpr int wanted_colour_bits = 32;
constexpr int wanted_depth_bits = 16;

int glx_attribute(Display* d, XVisualInfo& info, int attribute) {
    int value = 0;
    return glXGetConfig(d, &info, attribute, &value) == 0 ? value : 0;
}

// RGBA, double-buffered, on the main plane, with at least the depth asked for.
bool visual_fits(Display* d, XVisualInfo& info) {
    if (!glx_attribute(d, info, GLX_USE_GL) || glx_attribute(d, info, GLX_LEVEL) != 0) return false;
    return glx_attribute(d, info, GLX_RGBA) != 0 && glx_attribute(d, info, GLX_DOUBLEBUFFER) != 0 &&
           glx_attribute(d, info, GLX_DEPTH_SIZE) >= wanted_depth_bits;
}

// Smaller is closer: colour bits first, then depth, then fewest extras, then
// the screen's own depth, which needs no conversion.
auto visual_distance(Display* d, int screen, XVisualInfo& info) {
    return std::make_tuple(
        std::abs(glx_attribute(d, info, GLX_BUFFER_SIZE) - wanted_colour_bits),
        glx_attribute(d, info, GLX_DEPTH_SIZE) - wanted_depth_bits,
        glx_attribute(d, info, GLX_STENCIL_SIZE) + glx_attribute(d, info, GLX_ACCUM_RED_SIZE) +
            glx_attribute(d, info, GLX_AUX_BUFFERS) + glx_attribute(d, info, GLX_STEREO),
        info.depth == DefaultDepth(d, screen) ? 0 : 1);
}

// The window, if it lives on a live connection.
window* drawable_window(window_handle handle) {
    window* w = live_window(handle);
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
    glXMakeCurrent(current->connection->display, None, nullptr);
    x11().current_context = nullptr;
}

}  // namespace

bool choose_gl_visual(Display* d, int screen, XVisualInfo& out) {
    XVisualInfo templ{};
    templ.screen = screen;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(d, VisualScreenMask, &templ, &count);
    if (!visuals) return false;
    int best = -1;
    decltype(visual_distance(d, screen, visuals[0])) best_distance{};
    for (int i = 0; i < count; ++i) {
        if (!visual_fits(d, visuals[i])) continue;
        const auto distance = visual_distance(d, screen, visuals[i]);
        if (best < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    if (best >= 0) out = visuals[best];
    XFree(visuals);
    return best >= 0;
}

void paint_black(window_handle handle) {
    window* w = drawable_window(handle);
    if (!w) return;
    Display* d = w->connection->display;
    if (!w->gc) w->gc = XCreateGC(d, w->xid, 0, nullptr);
    XSetForeground(d, w->gc, BlackPixel(d, w->screen));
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
    x_error_trap trap(c->display);
    GLXContext glx = glXCreateContext(c->display, &w->visual, nullptr, True);
    if (trap.finish() != 0 || !glx) {
        if (glx) glXDestroyContext(c->display, glx);
        return nullptr;
    }
    auto context = std::make_unique<gl_context>();
    context->connection = w->connection;
    context->context = glx;
    x11().contexts.push_back(std::move(context));
    return x11().contexts.back().get();
}

bool make_current(window_handle target, gl_context_handle handle) {
    if (!target && !handle) {
        unbind_current_context();
        return true;
    }
    window* w = drawable_window(target);
    gl_context* context = known_context(handle);
    if (!w || !context || context->connection != w->connection) return false;
    x_connection* c = w->connection.get();
    x_error_trap trap(c->display);
    const Bool ok = glXMakeCurrent(c->display, w->xid, context->context);
    if (trap.finish() != 0 || !ok) return false;
    x11().current_context = context;
    return true;
}

bool delete_gl_context(gl_context_handle handle) {
    gl_context* context = known_context(handle);
    if (!context) return false;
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
    return !w->connection->lost;
}

}  // namespace platform
