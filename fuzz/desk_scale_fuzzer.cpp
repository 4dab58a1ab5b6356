// Whatever other programs publish as the desk's resources or XSETTINGS, the
// scale read from it is one the windows can be made with, and every line
// said about it is printable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desk_scale.h"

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
    return 0;
}
