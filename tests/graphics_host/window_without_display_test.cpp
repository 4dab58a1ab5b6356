// Where no window can be had (no display named, a server that refuses the
// connection, no graphics library beside the program, a broken one or one
// without the library's entry), every mode stays in force without a window
// and nothing is left half made; the frame timer goes on ticking, and the log
// says why once. Each case runs in a process of its own, since the load and
// its log line are once per process. And the library refuses a program of
// another build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics_host/frame_tick.h"
#include "graphics_host/graphics_library_loader.h"
#include "graphics_host/graphics_mode.h"
#include "graphics_host/mode_switch.h"
#include "graphics_host/window_procedure.h"
#include "tests/graphics_host/recording_scene.h"

namespace {

struct no_window_case {
    const char* name;
    const char* display;
    // The recording library when null.
    const char* library;
    // What the one log line names.
    const char* reason;
    bool library_loads;
};

int lines_containing(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos;
    return count;
}

std::string broken_library() {
    const std::string path = testing::TempDir() + "zf_broken_graphics_library.so";
    std::ofstream(path) << "not an ELF file\n";
    return path;
}

class NoWindow : public ::testing::TestWithParam<no_window_case> {};

TEST_P(NoWindow, EveryModeStaysInForceWithoutAWindowAndTheReasonIsLoggedOnce) {
    const no_window_case& c = GetParam();
    setenv("DISPLAY", c.display, 1);
    const std::string library = !c.library                           ? ZF_RECORDING_GRAPHICS_LIBRARY
                                : std::string(c.library) == "broken" ? broken_library()
                                : std::string(c.library) == "without_entry"
                                    ? ZF_LIBRARY_WITHOUT_ENTRY
                                    : c.library;
    use_graphics_library(library.c_str());
    when_graphics_library_loads(register_window_class);

    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        for (graphics_mode mode :
             {mode_window, mode_fullscreen, mode_blankscreen, mode_hide_graphics}) {
            SCOPED_TRACE(graphics_mode_tags[mode]);
            set_graphics_mode(mode);
            EXPECT_EQ(host_state.current_graphics_mode, mode);
            EXPECT_EQ(host_state.graphics_window, nullptr);
            frame_timer_tick();
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(lines_containing(log, c.reason), 1) << log;
    EXPECT_EQ(lines_containing(log, "graphics host: "), 1) << log;
    EXPECT_EQ(loaded_graphics_library() != nullptr, c.library_loads);
    EXPECT_EQ(scene_calls.frames, 0);
    EXPECT_TRUE(scene_calls.init_with_context.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoWindow,
    ::testing::Values(
        no_window_case{"NoDisplayNamed", "", nullptr, "DISPLAY is not set", false},
        no_window_case{"RefusingServer", ":87654", nullptr, "cannot create the window", true},
        no_window_case{"NoLibrary", ":87654", "/nonexistent/zf_graphics.so",
                       "/nonexistent/zf_graphics.so: cannot open shared object file", false},
        no_window_case{"BrokenLibrary", ":87654", "broken", "zf_broken_graphics_library.so", false},
        // It loads, and only the entry's lookup can tell: a loader that
        // checked the handle alone would call a null entry.
        no_window_case{"LibraryWithoutTheEntry", ":87654", "without_entry",
                       "undefined symbol: zorvath_fold_graphics_library", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A program of another build asks with its own interface number; the table it
// would get back may differ from the one it would call through.
TEST(GraphicsLibraryEntry, RefusesEveryOtherInterfaceNumber) {
    EXPECT_NE(zorvath_fold_graphics_library(graphics_library_interface), nullptr);
    for (const unsigned other :
         {0u, graphics_library_interface - 1, graphics_library_interface + 1, ~0u}) {
        EXPECT_EQ(zorvath_fold_graphics_library(other), nullptr) << "interface " << other;
    }
}

}  // namespace
