#include "platform/desk_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

// The DPI at which a desk asks for no scaling: X's and Windows' 96.
constexpr double unscaled_dpi = 96.0;
// XSETTINGS gives Xft/DPI in 1024ths of a dot per inch.
constexpr double xsettings_dpi_unit = 1024.0;
// Enough of a bad value to recognise it in the log.
constexpr std::size_t longest_value_shown = 32;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && is_blank(text[first])) ++first;
    while (last > first && is_blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Printable ASCII as it is and every other byte '?', cut short: a log line
// must not carry another program's controls.
std::string shown(const std::string& value) {
    std::string out;
    for (const char c : value.substr(0, longest_value_shown)) {
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (value.size() > longest_value_shown) out += "...";
    return "\"" + out + "\"";
}

// More digits than any DPI or scale is written with; and few enough that
// they make one integer that a double holds exactly.
constexpr std::size_t most_decimal_digits = 15;

// Digits with at most one point among them and nothing else (no sign,
// exponent, "nan" or "inf"), read the same in every locale. The digits are
// read as one integer and divided once: counted down digit by digit, the
// unit of a long fraction would reach zero and later digits would be lost.
std::optional<double> parse_decimal(const std::string& text, std::string& why) {
    const std::string digits = trimmed(text);
    std::uint64_t integer = 0;
    std::size_t count = 0;
    std::size_t after_point = 0;
    bool past_point = false;
    for (const char c : digits) {
        if (c == '.' && !past_point) {
            past_point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            why = "not a number";
            return std::nullopt;
        }
        if (++count > most_decimal_digits) {
            why = "more digits than any scale has";
            return std::nullopt;
        }
        integer = integer * 10 + static_cast<std::uint64_t>(c - '0');
        if (past_point) ++after_point;
    }
    if (count == 0) {
        why = "not a number";
        return std::nullopt;
    }
    return static_cast<double>(integer) / std::pow(10.0, static_cast<double>(after_point));
}

// A scale as one source gives it, or why it cannot be taken. Below one it is
// a desk of few pixels and is clamped later; nothing non-positive, not a
// number or beyond believing is taken at all.
published_number checked_scale(double scale, const std::string& what) {
    published_number number;
    if (!(scale > 0)) {
        number.problem = "ignoring " + what + ": not a positive number";
    } else if (!std::isfinite(scale) || scale > largest_believable_scale) {
        number.problem = "ignoring " + what + ": far too large";
    } else {
        number.value = scale;
    }
    return number;
}

published_number decimal_scale(const std::string& text, double unit, const std::string& what) {
    std::string why;
    const std::optional<double> value = parse_decimal(text, why);
    if (!value) return published_number{std::nullopt, "ignoring " + what + ": " + why};
    return checked_scale(*value / unit, what);
}

// Reads an XSETTINGS blob: a byte order, a serial, a count, then each
// setting's type, name, serial and value, every field aligned to four bytes.
class xsettings_reader {
  public:
    explicit xsettings_reader(const std::string& blob) : blob_(blob) {}

    bool read_header(std::uint32_t& count) {
        std::uint8_t order = 0;
        if (!card8(order)) return fail("it is empty");
        if (order > 1) return fail("its byte order is neither of X's");
        most_significant_first_ = order == 1;
        std::uint32_t serial = 0;
        if (!skip(3) || !card32(serial) || !card32(count)) return fail("it is truncated");
        // The smallest setting takes 12 bytes: a count beyond that is a lie.
        if (count > (blob_.size() - at_) / 12) return fail("it counts more settings than it holds");
        return true;
    }

    // One setting; for an integer, its value.
    bool read_setting(std::uint8_t& type, std::string& name, std::int32_t& integer) {
        std::uint16_t name_length = 0;
        std::uint32_t serial = 0;
        if (!card8(type) || !skip(1) || !card16(name_length) || !bytes(name_length, name) ||
            !skip(padding(name_length)) || !card32(serial)) {
            return fail("a setting runs past its end");
        }
        switch (type) {
            case 0: {
                std::uint32_t value = 0;
                if (!card32(value)) return fail("a setting runs past its end");
                integer = static_cast<std::int32_t>(value);
                return true;
            }
            case 1: {
                std::uint32_t length = 0;
                std::string ignored;
                if (!card32(length) || !bytes(length, ignored) || !skip(padding(length))) {
                    return fail("a setting runs past its end");
                }
                return true;
            }
            case 2:
                if (!skip(8)) return fail("a setting runs past its end");
                return true;
            default:
                return fail("a setting has a type that XSETTINGS does not know");
        }
    }

    const std::string& problem() const { return problem_; }

  private:
    static std::size_t padding(std::size_t length) { return (4 - length % 4) % 4; }

    bool fail(const char* why) {
        problem_ = std::string("ignoring the XSETTINGS that the desk publishes: ") + why;
        return false;
    }
    bool has(std::size_t count) const { return count <= blob_.size() - at_; }
    bool skip(std::size_t count) {
        if (!has(count)) return false;
        at_ += count;
        return true;
    }
    bool bytes(std::size_t count, std::string& out) {
        if (!has(count)) return false;
        out = blob_.substr(at_, count);
        at_ += count;
        return true;
    }
    std::uint32_t byte_at(std::size_t i) const { return static_cast<std::uint8_t>(blob_[at_ + i]); }
    bool card8(std::uint8_t& out) {
        if (!has(1)) return false;
        out = static_cast<std::uint8_t>(byte_at(0));
        ++at_;
        return true;
    }
    bool card16(std::uint16_t& out) {
        if (!has(2)) return false;
        out = static_cast<std::uint16_t>(most_significant_first_ ? byte_at(0) << 8 | byte_at(1)
                                                                 : byte_at(1) << 8 | byte_at(0));
        at_ += 2;
        return true;
    }
    bool card32(std::uint32_t& out) {
        if (!has(4)) return false;
        out = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            out |= byte_at(most_significant_first_ ? i : 3 - i) << (8 * (3 - i));
        }
        at_ += 4;
        return true;
    }

    const std::string& blob_;
    std::size_t at_ = 0;
    bool most_significant_first_ = false;
    std::string problem_;
};

// A setting of the names this reads, which must be an integer.
published_number integer_setting(std::uint8_t type, std::int32_t value, double unit,
                                 const std::string& name) {
    const std::string what = "XSETTINGS " + name;
    if (type != 0) return published_number{std::nullopt, "ignoring " + what + ": not an integer"};
    return checked_scale(value / unit, what + " " + std::to_string(value));
}

// Where a source gave a value that cannot be taken, the line that says so.
std::optional<double> taken(const published_number& number, desk_scale_reading& result) {
    if (!number.value) result.ignored.push_back(number.problem);
    return number.value;
}

}  // namespace

std::optional<published_number> resource_dpi(const std::string& resources) {
    std::optional<published_number> found;
    std::size_t start = 0;
    while (start < resources.size()) {
        std::size_t end = resources.find('\n', start);
        if (end == std::string::npos) end = resources.size();
        const std::string line = resources.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
        const std::string value = line.substr(colon + 1);
        // Later entries override earlier ones, as in X's resource database.
        found = decimal_scale(value, unscaled_dpi, "Xft.dpi " + shown(trimmed(value)));
    }
    return found;
}

xsettings_values read_xsettings(const std::string& blob) {
    xsettings_values values;
    xsettings_reader reader(blob);
    std::uint32_t count = 0;
    bool whole = reader.read_header(count);
    for (std::uint32_t i = 0; whole && i < count; ++i) {
        std::uint8_t type = 0;
        std::string name;
        std::int32_t integer = 0;
        whole = reader.read_setting(type, name, integer);
        if (!whole) break;
        if (name == "Xft/DPI") {
            values.xft_dpi =
                integer_setting(type, integer, xsettings_dpi_unit * unscaled_dpi, name);
        } else if (name == "Gdk/WindowScalingFactor") {
            values.window_scaling_factor = integer_setting(type, integer, 1.0, name);
        }
    }
    if (!whole) return xsettings_values{std::nullopt, std::nullopt, reader.problem()};
    return values;
}

desk_scale_reading scale_from(const desk_scale_sources& sources) {
    desk_scale_reading result;
    std::optional<double> dpi_scale;
    std::optional<double> window_factor;
    if (sources.resource_manager) {
        if (const auto dpi = resource_dpi(*sources.resource_manager)) {
            dpi_scale = taken(*dpi, result);
        }
    }
    if (sources.xsettings) {
        const xsettings_values settings = read_xsettings(*sources.xsettings);
        if (!settings.problem.empty()) result.ignored.push_back(settings.problem);
        // Xft/DPI stands in only for a resource database without Xft.dpi.
        if (!dpi_scale && settings.xft_dpi) dpi_scale = taken(*settings.xft_dpi, result);
        if (settings.window_scaling_factor) {
            window_factor = taken(*settings.window_scaling_factor, result);
        }
    }
    std::optional<double> scale;
    if (dpi_scale || window_factor) {
        scale = std::max(dpi_scale.value_or(0), window_factor.value_or(0));
    } else if (sources.gdk_scale) {
        scale =
            taken(decimal_scale(*sources.gdk_scale, 1.0, "GDK_SCALE " + shown(*sources.gdk_scale)),
                  result);
    }
    if (sources.own_scale) {
        const std::string what = std::string(own_scale_variable) + " " + shown(*sources.own_scale);
        if (const auto own = taken(decimal_scale(*sources.own_scale, 1.0, what), result)) {
            scale = own;
        }
    }
    result.scale = std::clamp(scale.value_or(1.0), smallest_desk_scale, largest_desk_scale);
    return result;
}

}  // namespace platform
