// Bitmap text at the desk's scale: at 1 exactly as freeglut draws it, above 1
// the same glyphs with every pixel made `scene_state.pixel_scale` pixels wide
// and high, sharp, at the same raster position and in its colour.
#pragma once

// Reads the text's glyphs back once, drawing them where the frame is about to
// be cleared: call at the start of a frame of width x height, before its
// clear. Does nothing at scale 1, once read, or in a window too small to hold
// the text.
void capture_scaled_bitmap_text(const char* text, void* font, int width, int height);

// Draws the text at the current raster position; text other than the one
// captured, or none captured yet, is drawn as freeglut draws it.
void draw_scaled_bitmap_text(const char* text, void* font);
