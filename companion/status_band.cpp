// The status line's band: drawn with the desktop's fonts on the processor
// whenever its text or the window's width changes, then kept by the X server
// as the window's bottom strip.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "companion/companion_log.h"
#include "companion/harfbuzz_library.h"
#include "companion/line_fonts.h"
#include "companion/shown_text.h"
#include "companion/status_line.h"

namespace {

// The line's fonts at a pixel size, looked for once for each size a desk's
// scale has asked for. A host without fontconfig's configuration or any
// outline font still gets the band, empty, and one line on standard error
// that says why.
line_fonts& status_fonts(int pixel_size) {
    static std::map<int, std::unique_ptr<line_fonts>> by_size;
    auto& fonts = by_size[pixel_size];
    if (!fonts) {
        fonts = std::make_unique<line_fonts>(status_text_family, pixel_size, host_harfbuzz());
        static bool said = false;
        if (!fonts->usable() && !said) {
            companion_log("fontconfig found no outline font; the status line is left empty");
            said = true;
        }
    }
    return *fonts;
}

int in_pixels(int size, double scale) { return static_cast<int>(std::lround(size * scale)); }

// Draws the band's pixels in a pixel-exact view of the whole window, and puts
// back what it changed; for a server that will not keep the strip.
void draw_band_with_gl(const band_picture& band, int width, int height) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2i(0, 0);
    glDrawPixels(band.width, band.height, GL_RGBA, GL_UNSIGNED_BYTE, band.rgba.data());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

}  // namespace

status_band_size status_band_size_for(int width, int window_height, double scale) {
    return status_band_size{
        band_geometry{width, std::min(in_pixels(status_band_height, scale), window_height),
                      in_pixels(status_text_left, scale), in_pixels(status_text_baseline, scale)},
        in_pixels(status_text_pixel_size, scale)};
}

band_picture draw_status_band(const std::string& text, int width, int window_height, double scale) {
    const status_band_size size = status_band_size_for(width, window_height, scale);
    return draw_text_band(decode_utf8(text), size.geometry, status_fonts(size.text_pixel_size),
                          host_harfbuzz());
}

void draw_status_line(platform::window_handle window, const std::string& text, int width,
                      int height, double scale, status_band_cache& cache) {
    if (width <= 0 || height <= 0) return;
    const int band = status_band_size_for(width, height, scale).geometry.height;
    const bool unchanged =
        cache.text == text && cache.width == width && cache.height == band && cache.scale == scale;
    if (!unchanged) {
        cache.text = text;
        cache.width = width;
        cache.height = band;
        cache.scale = scale;
        cache.picture = draw_status_band(text, width, height, scale);
        cache.on_strip = platform::set_bottom_strip(window, cache.picture.rgba.data(), width, band);
    }
    if (!cache.on_strip) draw_band_with_gl(cache.picture, width, height);
}
