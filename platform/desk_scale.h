// The scale that a desk asks of X programs, from what it publishes, read as
// GLFW, SDL and Qt read it: the DPI it gives to Xft, divided by 96, and the
// window scaling factor it gives to GTK, whichever is larger; else GDK_SCALE;
// a variable of the program's own over all of them. Other programs write
// every byte of it, so nothing here trusts a length, a count or a number.
// No X: the layer reads the properties (x11_desk_scale.cpp) and hands their
// bytes here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The scales a desk may ask for, and the largest believed at all: a value
// beyond it is nonsense rather than a desk of very many pixels.
constexpr double smallest_desk_scale = 1.0;
constexpr double largest_desk_scale = 4.0;
constexpr double largest_believable_scale = 64.0;

// The program's own variable, which overrides whatever the desk publishes.
inline constexpr char own_scale_variable[] = "ZORVATH_FOLD_SCALE";

// What there is to read, each absent where the desk has none.
struct desk_scale_sources {
    // The root window's RESOURCE_MANAGER, as xrdb leaves it.
    std::optional<std::string> resource_manager;
    // The _XSETTINGS_SETTINGS property of the XSETTINGS selection's owner.
    std::optional<std::string> xsettings;
    // The environment's GDK_SCALE and own_scale_variable.
    std::optional<std::string> gdk_scale;
    std::optional<std::string> own_scale;
};

struct desk_scale_reading {
    // From smallest_desk_scale to largest_desk_scale; fractions are kept.
    double scale = 1.0;
    // One line for each value that was there but could not be taken, saying
    // which and why.
    std::vector<std::string> ignored;
};

desk_scale_reading scale_from(const desk_scale_sources& sources);

// The pieces, for their tests and fuzzer.

// A value that was there: the number, or why it cannot be taken.
struct published_number {
    std::optional<double> value;
    std::string problem;
};

// The last Xft.dpi of a resource string; nullopt when it has none.
std::optional<published_number> resource_dpi(const std::string& resources);

// The settings this reads of an XSETTINGS blob; a blob that cannot be read
// whole (truncated, counts or lengths beyond its end, an unknown byte order
// or type) gives a problem and no settings.
struct xsettings_values {
    std::optional<published_number> xft_dpi;  // already divided by 1024
    std::optional<published_number> window_scaling_factor;
    std::string problem;
};
xsettings_values read_xsettings(const std::string& blob);

}  // namespace platform
