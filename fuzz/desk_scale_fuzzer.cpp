// Whatever other programs publish as the desk's resources or XSETTINGS, the
// scale read from it is one the windows can be made with, and every line
// said about it is printable. A value of the program's own variable that is
// taken was a plain decimal, and C's reader makes the same number of it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desk_scale.h"

namespace {

// Digits, blanks around them and at most one point: the value as strtod
// reads it (the fuzzer runs in the C locale), clamped as the desk's scale is.
void expect_plain_decimal(const std::string& text, double scale) {
    if (std::count(text.begin(), text.end(), '.') > 1) std::abort();
    for (const char c : text) {
        const bool plain = (c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '\t' || c == '\r';
        if (!plain) std::abort();
    }
    const double read = std::clamp(std::strtod(text.c_str(), nullptr),
                                   platform::smallest_desk_scale, platform::largest_desk_scale);
    if (std::abs(read - scale) > 1e-9 * scale) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first byte chooses where the rest goes, so that one corpus reaches both readers.
    platform::desk_scale_sources sources;
    const std::string rest = size > 0 ? bytes.substr(1) : bytes;
    const unsigned choice = size > 0 ? data[0] : 0;
    if (choice & 1) sources.resource_manager = rest;
    if (choice & 2) sources.xsettings = rest;
    if (choice & 4) sources.gdk_scale = rest;
    if (choice & 8) sources.own_scale = rest;
    const platform::desk_scale_reading found = platform::scale_from(sources);
    if (!(found.scale >= platform::smallest_desk_scale &&
          found.scale <= platform::largest_desk_scale)) {
        std::abort();
    }
    for (const std::string& line : found.ignored) {
        for (const char c : line) {
            if (c < 0x20 || c >= 0x7f) std::abort();
        }
    }
    if ((choice & 0xF) == 8 && found.ignored.empty()) expect_plain_decimal(rest, found.scale);
    return 0;
}
