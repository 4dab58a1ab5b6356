// All state of the scene that outlives a frame, in one record; used by the
// graphics thread alone. The two flags that the scene shares with the worker
// are in app_graphics.h, and freeglut's once-per-process set-up is kept by
// bitmap_text.cpp, since neither can be reset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/texture_descriptor.h"

// Where the poster's file comes from. The task's defaults are the BOINC
// library's rule for logical names and a plain open; a program that reads
// another account's slot gives its own, which refuse links, devices and FIFOs.
struct poster_source_type {
    // Writes the physical path of the logical name into path, at most size bytes.
    void (*resolve)(const char* logical_name, char* path, int size);
    // The opened file, or null when it cannot be opened; the caller closes it.
    FILE* (*open)(const char* path);
};

// The BOINC library's boinc_resolve_filename, and fopen for reading.
extern const poster_source_type library_poster_source;

// The title's glyphs as freeglut draws them at 24 pixels, read back once so
// that a desk of more pixels per point gets them as large and still sharp:
// freeglut's bitmaps come in one size, and GL draws a bitmap unzoomed.
struct title_bitmap {
    bool captured = false;
    std::string text;
    // The glyphs' coverage, one byte a pixel (0 or 1), rows from the bottom.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    // Where the raster position lay in it.
    int origin_x = 0;
    int origin_y = 0;
    // The same, each pixel made `scale` pixels wide and high, as glBitmap's bits.
    double scale = 0;
    int scaled_width = 0;
    int scaled_height = 0;
    std::vector<std::uint8_t> scaled_bits;
};

struct scene_state_type {
    // Physical pixels to a pixel of the desk's: what its scale asks for
    // everything that is drawn in pixels (lines, points, the title); set by
    // whoever opens the window.
    double pixel_scale = 1.0;
    title_bitmap title;
    // Time of the process's first frame; negative until that frame is drawn.
    double start_time = -1.0;
    // True once kvx_poster_init has run, whatever the load's outcome.
    bool poster_initialized = false;
    // The poster image as a texture of the context it was loaded in.
    texture_descriptor poster_texture{};
    // How the first poster frame finds and opens the image.
    poster_source_type poster_source = library_poster_source;
};

// Never reset: the poster loads once per process, and the scene's tests draw
// from the process's first frame on, or run a fresh process for each case.
extern scene_state_type scene_state;
