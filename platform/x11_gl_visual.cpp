// The GLX visual every window draws with: the host's one pixel format, and
// among the visuals that meet it the one the renderer draws cheapest.
#include "platform/x11_gl_visual.h"

#include <cstdlib>
#include <tuple>

namespace platform {
namespace {

// What every window's visual is chosen for: the host's one pixel format, 32-bit
// colour with a depth buffer of at least 16 bits.
constexpr int wanted_colour_bits = 32;
constexpr int least_depth_bits = 16;
// Of the depth buffers that meet the format, the one the renderer draws
// cheapest. Mesa's software renderer keeps a 24-bit depth (with or without 8
// bits of stencil) in a 32-bit word and tests it far faster than a 16-bit
// one: counted by callgrind, a 1024 x 768 frame of the scene took 4.4 million
// instructions with it against 6.7 million with 16 bits
// (bench/graphics/frame_instructions.sh); a 32-bit depth draws as the 24-bit
// one does. Windows' drivers typically give 24 bits for this format too.
constexpr int cheapest_depth_bits = 24;

int glx_attribute(Display* d, XVisualInfo& info, int attribute) {
    int value = 0;
    return glXGetConfig(d, &info, attribute, &value) == 0 ? value : 0;
}

// RGBA, double-buffered, on the main plane, with at least the depth asked for.
bool visual_fits(Display* d, XVisualInfo& info) {
    if (!glx_attribute(d, info, GLX_USE_GL) || glx_attribute(d, info, GLX_LEVEL) != 0) return false;
    return glx_attribute(d, info, GLX_RGBA) != 0 && glx_attribute(d, info, GLX_DOUBLEBUFFER) != 0 &&
           glx_attribute(d, info, GLX_DEPTH_SIZE) >= least_depth_bits;
}

// Smaller is closer: colour bits first, then no buffers the scene never uses
// (accumulation, auxiliary, stereo), then a depth buffer of at least the
// cheapest depth, the nearest to it, then no stencil, then the screen's own
// depth, which needs no conversion.
auto visual_distance(Display* d, int screen, XVisualInfo& info) {
    const int depth_bits = glx_attribute(d, info, GLX_DEPTH_SIZE);
    return std::make_tuple(
        std::abs(glx_attribute(d, info, GLX_BUFFER_SIZE) - wanted_colour_bits),
        glx_attribute(d, info, GLX_ACCUM_RED_SIZE) + glx_attribute(d, info, GLX_AUX_BUFFERS) +
            glx_attribute(d, info, GLX_STEREO),
        depth_bits < cheapest_depth_bits, std::abs(depth_bits - cheapest_depth_bits),
        glx_attribute(d, info, GLX_STENCIL_SIZE), info.depth == DefaultDepth(d, screen) ? 0 : 1);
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

}  // namespace platform
