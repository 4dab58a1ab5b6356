/*
 * Enlarges bitmap text by reading its pixels back from GL. The capture call draws the glyphs into
 * the back buffer and keeps them in scene_state.title as one coverage byte per pixel; the draw
 * call expands that coverage into glBitmap bits when the scale differs from the one last expanded,
 * then reuses the bits. At scale 1, or for text that does not match the capture, drawing falls
 * through to draw_bitmap_text.
 */
#include "scene/scaled_bitmap_text.h"

#include <GL/gl.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "scene/bitmap_text.h"
#include "scene/scene_state.h"

namespace {

// Room around the raster position for what a glyph draws left of it and
// below the baseline, and above for its height: freeglut's 24-pixel fonts
// stay within 24 pixels up and 8 down.
constexpr int room_left = 4;
constexpr int room_below = 8;
constexpr int room_above = 28;

bool scaled() { return scene_state.pixel_scale != 1.0; }

// Makes one unit equal one pixel, so raster positions can be given in pixels. It overwrites both
// matrices and the viewport, so the caller must have saved them.
void set_pixel_view(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The glyphs in white on black at the bottom left of the back buffer, and
// where the raster position ended: the text's advance.
float draw_for_capture(const char* text, void* font) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glRasterPos2i(room_left, room_below);
    draw_bitmap_text(text, font);
    GLfloat end[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    return end[0];
}

// Each pixel of the coverage made `scale` pixels wide and high, nearest
// neighbour, as glBitmap's bits: rows from the bottom, most significant bit
// first, no padding past the byte.
void scale_title(title_bitmap& title, double scale) {
    title.scale = scale;
    // Rounding up keeps a partly covered last column: a width of 108 at scale 1.5 gives 162
    // columns, packed into 21 bytes a row.
    title.scaled_width = static_cast<int>(std::ceil(title.width * scale));
    title.scaled_height = static_cast<int>(std::ceil(title.height * scale));
    const int row_bytes = (title.scaled_width + 7) / 8;
    title.scaled_bits.assign(static_cast<std::size_t>(row_bytes) * title.scaled_height, 0);
    for (int y = 0; y < title.scaled_height; ++y) {
        // The clamp stops a rounded division from indexing past the last captured row. At scale
        // 1.5, rows 0 and 1 both read source row 0, and row 2 reads source row 1.
        const int source_y = std::min(title.height - 1, static_cast<int>(y / scale));
        for (int x = 0; x < title.scaled_width; ++x) {
            const int source_x = std::min(title.width - 1, static_cast<int>(x / scale));
            if (!title.coverage[static_cast<std::size_t>(source_y) * title.width + source_x])
                continue;
            // Column 10 sets bit 0x20 of the row's second byte.
            title.scaled_bits[static_cast<std::size_t>(y) * row_bytes + x / 8] |=
                static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
}

}  // namespace

void capture_scaled_bitmap_text(const char* text, void* font, int width, int height) {
    title_bitmap& title = scene_state.title;
    if (!scaled() || title.captured || height < room_below + room_above) return;
    // The attribute stack restores the viewport, clear colour, raster position and matrix mode,
    // but not the matrices' contents, which are pushed separately.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    set_pixel_view(width, height);
    const int advance = static_cast<int>(draw_for_capture(text, font)) - room_left;
    const int captured_width = room_left + advance + room_left;
    // When no glyph moved the raster position, or the text is wider than the window, nothing is
    // stored and the next frame tries again.
    if (advance > 0 && captured_width <= width) {
        title.width = captured_width;
        title.height = room_below + room_above;
        std::vector<std::uint8_t> red(static_cast<std::size_t>(title.width) * title.height);
        // Without this, GL's default alignment of 4 could pad rows and break the y * width + x
        // indexing.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, title.width, title.height, GL_RED, GL_UNSIGNED_BYTE, red.data());
        title.coverage.resize(red.size());
        for (std::size_t i = 0; i < red.size(); ++i) title.coverage[i] = red[i] > 127 ? 1 : 0;
        title.origin_x = room_left;
        title.origin_y = room_below;
        title.captured = true;
        // No usable scale is 0, so the next draw must expand the new coverage.
        title.scale = 0;
        title.text = text;
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void draw_scaled_bitmap_text(const char* text, void* font) {
    title_bitmap& title = scene_state.title;
    if (!scaled() || !title.captured || title.text != text) {
        draw_bitmap_text(text, font);
        return;
    }
    const double scale = scene_state.pixel_scale;
    if (title.scale != scale) scale_title(title, scale);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    // The origin is scaled with the glyphs, so the baseline start stays on the raster position.
    glBitmap(title.scaled_width, title.scaled_height, static_cast<GLfloat>(title.origin_x * scale),
             static_cast<GLfloat>(title.origin_y * scale), static_cast<GLfloat>(title.scaled_width),
             0, title.scaled_bits.data());
    glPopClientAttrib();
}
