// The fonts that tests draw text with, in a fontconfig configuration of the
// test's own: a picture of text must come out the same on every machine,
// whatever fonts its desktop brought (with GNOME's or KDE's Noto fonts
// installed, "sans-serif" is no longer DejaVu Sans).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zf_test {

// The families that scripts/setup.sh installs for the tests' text: DejaVu
// Sans has Latin, Greek, Cyrillic, Arabic and Hebrew.
constexpr char dejavu_sans[] = "DejaVu Sans";
constexpr char wenquanyi_micro_hei[] = "WenQuanYi Micro Hei";
constexpr char lohit_devanagari[] = "Lohit Devanagari";

// A fontconfig configuration that holds just the named fonts, preferred for
// "sans-serif" in the order given, and nothing of the machine's own. A
// process reads its configuration at its first use of fontconfig, so each
// configuration serves a process of its own: FONTCONFIG_FILE set before the
// first line is drawn.
class font_configuration {
  public:
    explicit font_configuration(const std::vector<std::string>& sans_serif);
    font_configuration(const font_configuration&) = delete;
    font_configuration& operator=(const font_configuration&) = delete;

    const std::string& file() const { return file_; }
    // The named fonts that are not installed, "" when every one is.
    const std::string& missing() const { return missing_; }
    // For a program started with this configuration.
    environment_changes environment() const { return {{"FONTCONFIG_FILE", file_}}; }

  private:
    temp_dir dir_;
    std::string file_;
    std::string missing_;
};

// The tests' own fonts (DejaVu Sans first, then WenQuanYi Micro Hei and Lohit
// Devanagari) in force in this process, and so in the programs it starts,
// from its first test on. A test file that draws text registers it:
//   testing::AddGlobalTestEnvironment(new zf_test::test_fonts_environment);
class test_fonts_environment : public testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    std::unique_ptr<font_configuration> fonts_;
};

}  // namespace zf_test
