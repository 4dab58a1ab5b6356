// The desk's scale from what other programs publish: the resource database's
// Xft.dpi, XSETTINGS' Xft/DPI and Gdk/WindowScalingFactor, GDK_SCALE and the
// program's own variable, with every hostile byte of them.
#include "platform/desk_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/case_names.h"

namespace {

using platform::desk_scale_sources;
using platform::read_xsettings;
using platform::resource_dpi;
using platform::scale_from;

// An XSETTINGS blob as a settings daemon writes it, in either byte order.
class xsettings_blob {
  public:
    // Lays down the 12-byte header: the byte-order mark at offset 0, three zero bytes, the serial
    // at 4 and a zero count at 8. msb_ must be set before the first card32, which orders its bytes
    // by it. Settings start at offset 12.
    explicit xsettings_blob(bool most_significant_first = false) : msb_(most_significant_first) {
        bytes_ += static_cast<char>(msb_ ? 1 : 0);
        bytes_ += std::string(3, '\0');
        card32(7);  // serial
        count_at_ = bytes_.size();
        card32(0);  // the count, filled in as settings come
    }
    // The cast keeps a negative value's bit pattern, so -2 is stored as 0xFFFFFFFE and a reader
    // has to take it as signed to see the minus.
    xsettings_blob& integer(const std::string& name, std::int32_t value) {
        head(0, name);
        card32(static_cast<std::uint32_t>(value));
        return counted();
    }
    // The length field holds the unpadded size. "Adwaita" is written as length 7, its seven bytes
    // and one zero byte, which keeps the next setting on a four-byte boundary.
    xsettings_blob& text(const std::string& name, const std::string& value) {
        head(1, name);
        card32(static_cast<std::uint32_t>(value.size()));
        bytes_ += value + std::string(padding(value.size()), '\0');
        return counted();
    }
    // A colour's value is four 16-bit channels, hence eight bytes with no length before them. A
    // reader must know that width to step over the setting.
    xsettings_blob& colour(const std::string& name) {
        head(2, name);
        bytes_ += std::string(8, '\x7f');
        return counted();
    }
    // Says it holds this many settings, whatever it holds.
    xsettings_blob& claim(std::uint32_t count) {
        // Has to come last in the chain: a setting added after it goes through counted() and
        // raises the claimed number by one.
        count_ = count;
        return *this;
    }
    // Fills the count into a copy, so the builder can still take settings afterwards. The shift is
    // done before the mask: with the most significant byte first, i = 0 shifts by 24 and i = 3 by
    // 0; in the other order i = 0 shifts by 0.
    std::string bytes() const {
        std::string whole = bytes_;
        for (std::size_t i = 0; i < 4; ++i) {
            whole[count_at_ + i] = static_cast<char>(count_ >> (8 * (msb_ ? 3 - i : i)) & 0xFF);
        }
        return whole;
    }

  private:
    // Zero bytes needed to reach a multiple of four: 23 gives 1, 13 gives 3. The outer remainder
    // turns the 4 that a multiple of four would give into 0.
    static std::size_t padding(std::size_t n) { return (4 - n % 4) % 4; }
    void card16(std::uint16_t v) {
        bytes_ += static_cast<char>(msb_ ? v >> 8 : v & 0xFF);
        bytes_ += static_cast<char>(msb_ ? v & 0xFF : v >> 8);
    }
    void card32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes_ += static_cast<char>(v >> (8 * (msb_ ? 3 - i : i)) & 0xFF);
        }
    }
    // Writes what the three kinds of setting have in common: type, a zero byte, a 16-bit name
    // length, the padded name and a serial. The caller appends the value straight after it. The
    // length counts the name without its padding, and a name must stay below 65536 bytes to fit
    // the field.
    void head(std::uint8_t type, const std::string& name) {
        bytes_ += static_cast<char>(type);
        bytes_ += '\0';
        card16(static_cast<std::uint16_t>(name.size()));
        bytes_ += name + std::string(padding(name.size()), '\0');
        card32(3);  // last-change serial
    }
    // Ends each setting method: the setting is counted once its bytes are complete, and the
    // reference returned lets calls be chained.
    xsettings_blob& counted() {
        ++count_;
        return *this;
    }

    bool msb_;
    std::string bytes_;
    // Offset of the count field, 8 once the constructor has run; bytes() overwrites the four bytes
    // there.
    std::size_t count_at_ = 0;
    // Kept apart from bytes_ so that claim() can make it disagree with the settings really
    // written.
    std::uint32_t count_ = 0;
};

std::string zeros(std::size_t count) { return std::string(count, '0'); }

// Describes one of three outcomes. A scale above 0 is the value expected; scale 0 with a problem
// means Xft.dpi was there but refused; scale 0 with an empty problem means there was no Xft.dpi to
// judge.
struct resource_case {
    std::string name;
    std::string resources;
    double scale;         // 0: none taken
    std::string problem;  // part of the line when none is taken
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// resource_case. Failures then show the case's name and not a dump of the struct.
void PrintTo(const resource_case& c, std::ostream* out) { *out << c.name; }

class ResourceDatabase : public testing::TestWithParam<resource_case> {};

TEST_P(ResourceDatabase, GivesXftDpiOverNinetySixOrSaysWhyNot) {
    const resource_case& c = GetParam();
    const auto found = resource_dpi(c.resources);
    // An absent Xft.dpi yields an empty result, not one with a problem, so a desk that lacks the
    // setting causes no log line.
    if (c.scale == 0 && c.problem.empty()) {
        EXPECT_FALSE(found);
        return;
    }
    ASSERT_TRUE(found);
    if (c.scale > 0) {
        ASSERT_TRUE(found->value) << found->problem;
        EXPECT_DOUBLE_EQ(*found->value, c.scale);
    } else {
        EXPECT_FALSE(found->value);
        EXPECT_NE(found->problem.find(c.problem), std::string::npos) << found->problem;
        // The problem may quote the refused value, and that value comes from another program. The
        // case with an escape sequence in it checks that only printable ASCII gets through. Where
        // char is signed, bytes from 0x80 up are negative and fail the lower bound.
        for (const char ch : found->problem) {
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "a control character in the log line";
        }
    }
}

// The scale is the dpi over 96: 192 gives 2, 144 gives 1.5 and 120.0 gives 1.25. Fifteen digits
// are accepted and sixteen refused, with zeros after the point counted too, so 192 followed by 12
// zeros passes and by 13 does not. The last Xft.dpi line decides even when it is bad: an earlier
// good 192 is not used in its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceDatabase,
    testing::Values(
        resource_case{"none", "Xft.antialias:\t1\nXft.hinting:\t1\n", 0, ""},
        resource_case{"empty", "", 0, ""},
        resource_case{"GNOME at two hundred percent", "Xft.dpi:\t192\n", 2, ""},
        resource_case{"KDE at one hundred fifty percent among others",
                      "Xft.antialias:\t1\nXft.dpi:\t144\nXft.rgba:\trgb\n", 1.5, ""},
        resource_case{"a fraction", "Xft.dpi: 120.0", 1.25, ""},
        resource_case{"the later of two", "Xft.dpi:\t96\nXft.dpi:\t192\n", 2, ""},
        resource_case{"no newline at the end", "Xft.dpi:\t192", 2, ""},
        resource_case{"a word", "Xft.dpi:\tlarge\n", 0, "not a number"},
        resource_case{"negative", "Xft.dpi:\t-192\n", 0, "not a number"},
        resource_case{"zero", "Xft.dpi:\t0\n", 0, "not a positive number"},
        resource_case{"an exponent", "Xft.dpi:\t1e3\n", 0, "not a number"},
        resource_case{"nan", "Xft.dpi:\tnan\n", 0, "not a number"},
        resource_case{"huge", "Xft.dpi:\t99999\n", 0, "far too large"},
        resource_case{"fifteen digits", "Xft.dpi:\t192.000000000000\n", 2, ""},
        resource_case{"a point at the end", "Xft.dpi:\t144.\n", 1.5, ""},
        resource_case{"sixteen digits", "Xft.dpi:\t192.0000000000000\n", 0, "more digits"},
        resource_case{"many digits of a whole number", "Xft.dpi:\t9999999999999999999999\n", 0,
                      "more digits"},
        // A unit counted down digit by digit reaches zero after 323 of them:
        // the digits after it were read as whole ones, and a point again.
        resource_case{"192 after 323 zeros of fraction", "Xft.dpi:\t0." + zeros(323) + "192\n", 0,
                      "more digits"},
        resource_case{"96 and 324 zeros of fraction", "Xft.dpi:\t96." + zeros(324) + "\n", 0,
                      "more digits"},
        resource_case{"a second point after 323 zeros", "Xft.dpi:\t0." + zeros(323) + "1.92\n", 0,
                      "more digits"},
        resource_case{"two points", "Xft.dpi:\t1.9.2\n", 0, "not a number"},
        resource_case{"two points together", "Xft.dpi:\t19..2\n", 0, "not a number"},
        resource_case{"a point alone", "Xft.dpi:\t.\n", 0, "not a number"},
        resource_case{"a sign", "Xft.dpi:\t+192\n", 0, "not a number"},
        resource_case{"no value", "Xft.dpi:\n", 0, "not a number"},
        resource_case{"controls in the value", "Xft.dpi:\t19\x1b[2J2\n", 0, "not a number"},
        resource_case{"a later bad one wins", "Xft.dpi:\t192\nXft.dpi:\t-\n", 0, "not a number"}),
    zf_test::by_case_name());

// Xft/DPI is in 1024ths of a dpi: 98304 / 1024 is 96, which is scale 1. The text and colour
// settings come first so that a wrong width for either would misplace the two that are read, and
// the unrelated integer at the end must be passed over without a problem.
TEST(Xsettings, ReadsTheDpiAndTheWindowScalingFactorInEitherByteOrder) {
    for (const bool msb : {false, true}) {
        const std::string blob = xsettings_blob(msb)
                                     .text("Net/ThemeName", "Greybird")
                                     .colour("Gtk/Colour")
                                     .integer("Xft/DPI", 98304)
                                     .integer("Gdk/WindowScalingFactor", 2)
                                     .integer("Xft/Antialias", 1)
                                     .bytes();
        const auto values = read_xsettings(blob);
        EXPECT_TRUE(values.problem.empty()) << values.problem;
        ASSERT_TRUE(values.xft_dpi && values.xft_dpi->value) << (msb ? "MSB" : "LSB");
        EXPECT_DOUBLE_EQ(*values.xft_dpi->value, 1.0);
        ASSERT_TRUE(values.window_scaling_factor && values.window_scaling_factor->value);
        EXPECT_DOUBLE_EQ(*values.window_scaling_factor->value, 2.0);
    }
}

TEST(Xsettings, RefusesABlobCutShortAnywhere) {
    const std::string blob = xsettings_blob()
                                 .text("Net/ThemeName", "Adwaita")
                                 .integer("Gdk/WindowScalingFactor", 2)
                                 .bytes();
    // Tries each proper prefix, from the empty blob to one byte short. The factor is the last
    // setting and its value the last four bytes, so even the longest cut, 83 of 84 bytes, takes
    // away part of it and no factor may be reported.
    for (std::size_t length = 0; length < blob.size(); ++length) {
        const auto values = read_xsettings(blob.substr(0, length));
        EXPECT_FALSE(values.problem.empty()) << "cut at " << length;
        EXPECT_FALSE(values.window_scaling_factor) << "cut at " << length;
    }
}

// A blob that is broken as a whole, with a fragment of the one problem expected for it.
struct blob_case {
    std::string name;
    std::string blob;
    std::string problem;
};

void PrintTo(const blob_case& c, std::ostream* out) { *out << c.name; }

class XsettingsThatLie : public testing::TestWithParam<blob_case> {};

TEST_P(XsettingsThatLie, GiveNoSettingAndOneLine) {
    const auto values = read_xsettings(GetParam().blob);
    EXPECT_FALSE(values.xft_dpi);
    EXPECT_FALSE(values.window_scaling_factor);
    EXPECT_NE(values.problem.find(GetParam().problem), std::string::npos) << values.problem;
}

// Takes the blob by value, so the shared one_factor stays intact. The offset must lie within the
// blob, since operator[] does not check it.
std::string with_byte(std::string blob, std::size_t at, char value) {
    blob[at] = value;
    return blob;
}

// The base for the damaged blobs, least significant byte first. In its 48 bytes the count is at 8,
// the setting's type at 12, the name length (23, or 0x17) at 14 and 15, and the name from 16; the
// offsets passed to with_byte rely on this.
const std::string one_factor = xsettings_blob().integer("Gdk/WindowScalingFactor", 2).bytes();

// A count of 1000 is refused as more than 48 bytes could hold, while a count of 2 gets past that
// check and fails when the second setting is read. With the order byte flipped, the count's bytes
// 01 00 00 00 read as 16777216, which meets the same check as the 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, XsettingsThatLie,
    testing::Values(
        blob_case{"unknown byte order", with_byte(one_factor, 0, 7), "byte order"},
        blob_case{"more settings than it holds",
                  xsettings_blob().integer("Gdk/WindowScalingFactor", 2).claim(1000).bytes(),
                  "counts more settings"},
        blob_case{"a count of two with one setting",
                  xsettings_blob().integer("Gdk/WindowScalingFactor", 2).claim(2).bytes(),
                  "past its end"},
        // The name's length says 0x7f17 bytes.
        blob_case{"a name longer than the blob", with_byte(one_factor, 15, 0x7f), "past its end"},
        blob_case{"an unknown type", with_byte(one_factor, 12, 9), "type"},
        blob_case{"a byte order that is the other one", with_byte(one_factor, 0, 1),
                  "counts more settings"}),
    zf_test::by_case_name());

// The blob is well formed here, so its own problem stays empty and each setting carries its own.
// As an integer, 196608 would be 192 dpi and scale 2; as text it must be refused, not converted.
TEST(Xsettings, TakesNoSettingOfTheWrongTypeOrValue) {
    const auto values = read_xsettings(
        xsettings_blob().text("Xft/DPI", "196608").integer("Gdk/WindowScalingFactor", -2).bytes());
    EXPECT_TRUE(values.problem.empty()) << values.problem;
    ASSERT_TRUE(values.xft_dpi);
    EXPECT_FALSE(values.xft_dpi->value);
    EXPECT_NE(values.xft_dpi->problem.find("not an integer"), std::string::npos);
    ASSERT_TRUE(values.window_scaling_factor);
    EXPECT_FALSE(values.window_scaling_factor->value);
    EXPECT_NE(values.window_scaling_factor->problem.find("not a positive number"),
              std::string::npos);
}

// The sources are given by position: the resource database, the XSETTINGS blob, GDK_SCALE, then
// the program's own variable. lines_ignored is how many sources were reported as unusable, not how
// many were merely outranked.
struct desk_case {
    std::string name;
    desk_scale_sources sources;
    double scale;
    std::size_t lines_ignored;
};

void PrintTo(const desk_case& c, std::ostream* out) { *out << c.name; }

class DeskScale : public testing::TestWithParam<desk_case> {};

TEST_P(DeskScale, IsTheLargerOfWhatTheDeskPublishesElseTheEnvironment) {
    const auto found = scale_from(GetParam().sources);
    EXPECT_DOUBLE_EQ(found.scale, GetParam().scale);
    // On a mismatch the first ignored line is printed; the check for an empty list keeps front()
    // from being called on one.
    EXPECT_EQ(found.ignored.size(), GetParam().lines_ignored)
        << (found.ignored.empty() ? "" : found.ignored.front());
}

// 96 * 1024 is 98304, a published scale of exactly 1. It shows that a desk which says 1 still
// outranks GDK_SCALE.
const std::string dpi_96 = xsettings_blob().integer("Xft/DPI", 96 * 1024).bytes();
const std::string xfce_2x =
    xsettings_blob().integer("Xft/DPI", 96 * 1024).integer("Gdk/WindowScalingFactor", 2).bytes();
// Both settings say 2. The larger of them is 2, where multiplying them would give 4.
const std::string gnome_factor =
    xsettings_blob().integer("Gdk/WindowScalingFactor", 2).integer("Xft/DPI", 192 * 1024).bytes();
const std::string dpi_144 = xsettings_blob().integer("Xft/DPI", 144 * 1024).bytes();

// The own variable comes first, then what the desk publishes, then GDK_SCALE. A bad value adds one
// ignored line and the next source is tried. The result is held between 1 and 4 without a line:
// 960 dpi would be 10 and becomes 4, 72 dpi would be 0.75 and becomes 1. A source given as {} adds
// no line, although read_xsettings itself reports a problem for a blob of no bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeskScale,
    testing::Values(
        desk_case{"nothing published", {}, 1, 0},
        desk_case{"Xft dpi 192", {"Xft.dpi:\t192\n", {}, {}, {}}, 2, 0},
        desk_case{"Xft dpi 144", {"Xft.dpi:\t144\n", {}, {}, {}}, 1.5, 0},
        desk_case{"Xfce two times", {{}, xfce_2x, {}, {}}, 2, 0},
        desk_case{"GNOME on X at two hundred percent, not four",
                  {"Xft.dpi:\t192\n", gnome_factor, {}, {}},
                  2,
                  0},
        desk_case{"XSETTINGS dpi where the database has none",
                  {"Xft.antialias:\t1\n", dpi_144, {}, {}},
                  1.5,
                  0},
        desk_case{"the database's dpi over XSETTINGS'", {"Xft.dpi:\t192\n", dpi_144, {}, {}}, 2, 0},
        desk_case{"a bad database dpi falls back to XSETTINGS",
                  {"Xft.dpi:\tlarge\n", dpi_144, {}, {}},
                  1.5,
                  1},
        desk_case{"GDK_SCALE alone", {{}, {}, "2", {}}, 2, 0},
        desk_case{"GDK_SCALE where the desk publishes a dpi", {{}, dpi_96, "2", {}}, 1, 0},
        desk_case{"a bad GDK_SCALE", {{}, {}, "2x", {}}, 1, 1},
        desk_case{"the own variable over everything", {"Xft.dpi:\t192\n", {}, "2", "3"}, 3, 0},
        desk_case{"a bad own variable is passed over", {"Xft.dpi:\t192\n", {}, {}, "-1"}, 2, 1},
        desk_case{"clamped to four", {"Xft.dpi:\t960\n", {}, {}, {}}, 4, 0},
        desk_case{"a long fraction is said, not clamped to four",
                  {"Xft.dpi:\t96." + zeros(324) + "\n", {}, {}, {}},
                  1,
                  1},
        desk_case{"a GDK_SCALE of two points", {{}, {}, "1.5.2", {}}, 1, 1},
        desk_case{"a long own variable is passed over",
                  {"Xft.dpi:\t192\n", {}, {}, "0." + zeros(323) + "3"},
                  2,
                  1},
        desk_case{"clamped to one", {"Xft.dpi:\t72\n", {}, {}, {}}, 1, 0},
        desk_case{"a broken blob is said and passed over",
                  {"Xft.dpi:\t144\n", with_byte(one_factor, 0, 7), {}, {}},
                  1.5,
                  1}),
    zf_test::by_case_name());

}  // namespace
