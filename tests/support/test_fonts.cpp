/*
 * Builds a private fontconfig configuration in a temporary directory and puts it in force for the
 * test process. The constructor links the wanted font files into one directory, collects the names
 * of those it cannot find, and writes a configuration that points only there. The test environment
 * owns one such configuration and publishes its path in FONTCONFIG_FILE between SetUp and
 * TearDown.
 */
#include "tests/support/test_fonts.h"

#include <cstdlib>
#include <filesystem>

namespace zf_test {

namespace {

struct installed_font {
    const char* family;
    const char* file;
    const char* package;
};

// Where Debian's packages put them.
const installed_font installed_fonts[] = {
    {dejavu_sans, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
    {wenquanyi_micro_hei, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "fonts-wqy-microhei"},
    {lohit_devanagari, "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
     "fonts-lohit-deva"},
};

// Compares by content and returns a pointer into the static table, so the result stays valid; a
// family outside the table gives nullptr.
const installed_font* font_named(const std::string& family) {
    for (const installed_font& font : installed_fonts) {
        if (family == font.family) return &font;
    }
    return nullptr;
}

}  // namespace

font_configuration::font_configuration(const std::vector<std::string>& sans_serif)
    : file_(dir_.file("fonts.conf")) {
    // fontconfig takes directories, not files: one that holds links to just
    // the named fonts.
    const std::filesystem::path fonts = dir_.file("fonts");
    std::filesystem::create_directory(fonts);
    std::string preferred;
    for (const std::string& family : sans_serif) {
        const installed_font* font = font_named(family);
        if (!font || !file_exists(font->file)) {
            // An absent font is noted, not thrown, and the others are still linked. A known family
            // carries its package, as in "Lohit Devanagari (fonts-lohit-deva)"; an unknown one
            // stands alone.
            missing_ += (missing_.empty() ? "" : ", ") + family;
            if (font) missing_ += std::string(" (") + font->package + ")";
            continue;
        }
        const std::filesystem::path file = font->file;
        std::filesystem::create_symlink(file, fonts / file.filename());
        preferred += "<family>" + family + "</family>";
    }
    // FcNameParse reads "sans-serif" as the family "sans", which is taken for
    // "sans-serif" here as the machine's own configuration takes it.
    const std::string sans_is_sans_serif = R"(<match target="pattern">
    <test qual="any" name="family"><string>sans</string></test>
    <edit name="family" mode="assign" binding="same"><string>sans-serif</string></edit>
  </match>)";
    // The cache directory lies in the temporary directory too, so that it disappears with the
    // configuration.
    write_file(file_, "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + fonts.string() +
                          "</dir>\n  <cachedir>" + dir_.file("cache") + "</cachedir>\n  " +
                          sans_is_sans_serif + "\n  <alias><family>sans-serif</family><prefer>" +
                          preferred + "</prefer></alias>\n</fontconfig>\n");
}

void test_fonts_environment::SetUp() {
    fonts_ = std::make_unique<font_configuration>(
        std::vector<std::string>{dejavu_sans, wenquanyi_micro_hei, lohit_devanagari});
    setenv("FONTCONFIG_FILE", fonts_->file().c_str(), 1);
}

void test_fonts_environment::TearDown() {
    // The variable goes first, because reset() removes the directory it points into.
    unsetenv("FONTCONFIG_FILE");
    fonts_.reset();
}

}  // namespace zf_test
